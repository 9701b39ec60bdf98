#pragma once

#include <string>
#include <vector>

namespace qinghe::cmd {

// The whole qinghe program after the program name: reads the command line, then runs the
// window or the headless flow. Returns the exit status: 0 done, 1 a flow step failed, 2 a
// bad command line or flow file (or no window could be opened). Messages go to stderr.
int runQinghe(const std::vector<std::string>& args);

// The headless part alone: runs the flow of the (already checked) options.
struct CliOptions;
int runHeadless(const CliOptions& options);

}  // namespace qinghe::cmd
