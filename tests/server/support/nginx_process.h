#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qinghe::server::test {

// nginx's program, or "" when it is not installed.
std::string nginxProgram();

// A port of 127.0.0.1 free now, below the ephemeral range, so that no outgoing connection
// takes it while a server that listens on it restarts; never the same twice in one process.
unsigned short freeFixedPort();

// nginx in the foreground as a child process, running `site` (a site for nginx's http block) with
// its logs and temporary files in `dir`, which it owns; as the user nobody when the test runs as
// root, so that nginx never runs as root here.
class NginxProcess {
 public:
  NginxProcess(const std::filesystem::path& dir, const std::string& site);
  ~NginxProcess();
  NginxProcess(const NginxProcess&) = delete;
  NginxProcess& operator=(const NginxProcess&) = delete;

  pid_t pid() const { return pid_; }
  // nginx's error log so far.
  std::string errorLog() const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
};

// A self-signed certificate of "localhost" as DIR/cert.pem and DIR/key.pem (openssl's command);
// false when it could not be made.
bool makeCertificate(const std::filesystem::path& dir);

}  // namespace qinghe::server::test
