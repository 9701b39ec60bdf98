#pragma once

#include <string>
#include <vector>

#include "cmd/app_hookup.h"

namespace qinghe::cmd {

// The whole qinghe program after the program name: reads the command line, then runs the
// window or the headless flow. Returns the exit status: 0 done, 1 a flow step failed, 2 a
// bad command line or flow file (or no window could be opened). Messages go to stderr;
// --help and --version print to stdout and return 0.
// start makes the app; tests pass a stand-in.
int runQinghe(const std::vector<std::string>& args, const AppStarter& start = startApp);

}  // namespace qinghe::cmd
