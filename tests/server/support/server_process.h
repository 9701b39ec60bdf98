#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qinghe::server::test {

// `qinghe-server serve --port PORT --data DATA --quiet ARGS...` as a child process; the port is
// read from the line it prints on start (0 when it ended before printing it). PORT 0: any free
// port.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& data, const std::vector<std::string>& args = {},
                unsigned short port = 0);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }
  // What it printed up to and including the line with the port.
  const std::string& startOutput() const { return startOutput_; }
  // Sends `signal` and waits for the process; returns its wait status.
  int kill(int signal);

 private:
  pid_t pid_ = 0;
  unsigned short port_ = 0;
  std::string startOutput_;
  FILE* out_ = nullptr;
};

}  // namespace qinghe::server::test
