/*
 * Passes the arguments after the program name to runQinghe and returns its status.
 */
#include <string>
#include <vector>

#include "cmd/run_qinghe.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qinghe::cmd::runQinghe(args);
}
