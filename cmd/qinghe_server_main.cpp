/*
 * Passes the arguments after the program name to runCommandLine and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "server/cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qinghe::server::runCommandLine(args, std::cout, std::cerr);
}
