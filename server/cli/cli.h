#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qinghe::server {

// Runs `qinghe-server` with its arguments (without the program name). Returns the exit status:
// 0 success, 1 failure, 2 bad command line.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qinghe::server
