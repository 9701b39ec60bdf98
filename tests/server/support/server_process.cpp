/*
 * Starts the server binary as a child with its standard output on a pipe and reads that pipe until
 * the line naming the port. The constructor thus returns once the server has announced itself, or
 * has ended without doing so.
 */
#include "support/server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace qinghe::server::test {

ServerProcess::ServerProcess(const std::filesystem::path& data,
                             const std::vector<std::string>& args, unsigned short port) {
  std::vector<std::string> argv = {
      QINGHE_SERVER_BINARY, "serve",  "--port", std::to_string(port), "--data",
      data.string(),        "--quiet"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(QINGHE_SERVER_BINARY, cargv.data());
    _exit(127);
  }
  // While the parent held this end open, fgets would never see the end of the output if the child
  // died early.
  close(fds[1]);
  out_ = fdopen(fds[0], "r");
  char line[512];
  while (out_ && std::fgets(line, sizeof line, out_)) {
    const std::string text = line;
    startOutput_ += text;
    const auto at = text.find("listening on http://127.0.0.1:");
    if (at != std::string::npos) {
      // The text searched for is 30 characters long, so this starts at the first digit of the
      // port; stoi stops after the last.
      port_ = static_cast<unsigned short>(std::stoi(text.substr(at + 30)));
      break;
    }
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) kill(SIGKILL);
  if (out_) std::fclose(out_);
}

int ServerProcess::kill(int signal) {
  ::kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Marks the child as reaped, so the destructor does not signal a pid that the system may have
  // reused.
  pid_ = 0;
  return status;
}

}  // namespace qinghe::server::test
