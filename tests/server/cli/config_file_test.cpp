#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A loopback port that nothing listens on right now.
unsigned short freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct Started {
  bool listening = false;  // it got as far as listening, and was then stopped
  int status = 0;          // its exit status when it ended by itself
  std::string output;      // stdout and stderr up to its "listening on" line or its end
};

// `qinghe-server ARGS...` as a child process, with QINGHE_DATA set to `dataVariable` when that
// is not empty; stopped once it listens.
Started start(const std::vector<std::string>& args, const std::string& dataVariable = {}) {
  std::vector<std::string> argv = {QINGHE_SERVER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  Started started;
  int fds[2];
  if (::pipe(fds) != 0) return started;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    if (dataVariable.empty()) {
      ::unsetenv("QINGHE_DATA");
    } else {
      ::setenv("QINGHE_DATA", dataVariable.c_str(), 1);
    }
    ::unsetenv("QINGHE_DATABASE");
    ::execv(QINGHE_SERVER_BINARY, cargv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  FILE* out = ::fdopen(fds[0], "r");
  char line[1024];
  while (std::fgets(line, sizeof line, out)) {
    started.output += line;
    if (std::string(line).find("listening on http://") != std::string::npos) {
      started.listening = true;
      ::kill(pid, SIGTERM);
      break;
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::fclose(out);
  started.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return started;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A configuration naming every kind of value: an address, a number, a folder and a flag.
struct ConfigFixture {
  TempDir dir;
  unsigned short port = freePort();
  fs::path file = dir.path() / "qinghe-server.conf";

  ConfigFixture() {
    writeFile(dir.path() / "web-file" / "index.html", "<p>file</p>");
    writeFile(dir.path() / "web-cli" / "index.html", "<p>cli</p>");
    const std::string lines[] = {
        "# the server of the test",
        "address = \"127.0.0.2\"",
        "port = " + std::to_string(port),
        "data = \"" + (dir.path() / "data-file").string() + "\"",
        "web-dir = \"" + (dir.path() / "web-file").string() + "\"",
        "seed-demo-if-empty = true",
        "quiet = true",
    };
    std::string text;
    for (const auto& line : lines)
      text += line + "\n";
    writeFile(file, text);
  }
};

TEST(ConfigFile, ItsKeysSetTheOptions) {
  ConfigFixture f;
  const std::string out = start({"serve", "--config", f.file.string()}).output;
  EXPECT_TRUE(contains(out, "listening on http://127.0.0.2:" + std::to_string(f.port) + "/v1/"))
      << out;
  EXPECT_TRUE(contains(out, "loaded the demo data")) << out;
  EXPECT_TRUE(contains(out, "from " + (f.dir.path() / "web-file").string())) << out;
  EXPECT_TRUE(fs::exists(f.dir.path() / "data-file" / "qinghe.db"));
  // Without a command the options are the server's, the file's too.
  EXPECT_TRUE(
      contains(start({"--config", f.file.string()}).output, "listening on http://127.0.0.2:"));
}

TEST(ConfigFile, TheCommandLineAndTheEnvironmentWin) {
  ConfigFixture f;
  const std::string out = start({"serve", "--port", "0", "--address", "127.0.0.1", "--config",
                                 f.file.string(), "--web-dir", (f.dir.path() / "web-cli").string()},
                                (f.dir.path() / "data-env").string())
                              .output;
  EXPECT_TRUE(contains(out, "listening on http://127.0.0.1:")) << out;
  EXPECT_FALSE(contains(out, ":" + std::to_string(f.port) + "/")) << out;
  EXPECT_TRUE(contains(out, "from " + (f.dir.path() / "web-cli").string())) << out;
  // What the command line leaves out still comes from the file.
  EXPECT_TRUE(contains(out, "loaded the demo data")) << out;
  EXPECT_TRUE(fs::exists(f.dir.path() / "data-env" / "qinghe.db"));
  EXPECT_FALSE(fs::exists(f.dir.path() / "data-file"));
}

TEST(ConfigFile, UnknownKeysAndBadValuesExitWith2BeforeAnythingIsWritten) {
  struct Case {
    std::string text;  // the file after its data line; "-": no file
    std::string message;
  } cases[] = {
      {"prot = 80\n", "unknown option \"prot\""},
      {"--port = 80\n", "unknown option \"--port\""},
      {"config = \"other.conf\"\n", "unknown option \"config\""},
      {"help = true\n", "unknown option \"help\""},
      {"version = true\n", "unknown option \"version\""},
      {"[serve]\nport = 80\n", "unknown section [serve]"},
      {"serve.port = 80\n", "unknown option \"serve.port\""},
      {"port = \"12x\"\n", "--port: must be a whole number from 0 to 65535, not \"12x\""},
      {"port = 70000\n", "--port: must be a whole number from 0 to 65535, not \"70000\""},
      {"threads = 0\n", "--threads: must be a whole number from 1 to 1024"},
      {"address = \"localhost\"\n", "--address: must be an IPv4 or IPv6 address"},
      {"quiet = maybe\n", "quiet"},
      {"-", "no such file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "server.conf";
    if (c.text != "-") writeFile(file, "data = \"" + (dir.path() / "d").string() + "\"\n" + c.text);
    const auto r = start({"serve", "--config", file.string()});
    EXPECT_FALSE(r.listening) << c.text;
    EXPECT_EQ(r.status, 2) << c.text << r.output;
    EXPECT_TRUE(r.output.starts_with("qinghe-server serve: " + file.string() + ": ")) << r.output;
    EXPECT_TRUE(contains(r.output, c.message)) << c.text << r.output;
    EXPECT_FALSE(fs::exists(dir.path() / "d")) << c.text;
  }
}

TEST(ConfigFile, EveryOptionOfServeIsAKey) {
  // Each long option in serve's help but --help and --config, followed by an unknown key: the
  // refusal is about the unknown key or the option's value, never the option's name.
  const auto help = runServerCommand({"serve", "--help"});
  ASSERT_EQ(help.status, 0);
  std::vector<std::string> names;
  for (std::size_t at = help.out.find("  --"); at != std::string::npos;
       at = help.out.find("  --", at + 1)) {
    const std::size_t end = help.out.find_first_of(" \n", at + 2);
    names.push_back(help.out.substr(at + 4, end - at - 4));
  }
  ASSERT_GE(names.size(), 20u) << help.out;
  for (const auto& name : names) {
    if (name == "help" || name == "config") continue;
    TempDir dir;
    const fs::path file = dir.path() / "server.conf";
    writeFile(file, name + " = 1\nnot-an-option = 1\n");
    const auto r = start({"serve", "--config", file.string()});
    EXPECT_EQ(r.status, 2) << name << r.output;
    EXPECT_FALSE(contains(r.output, "unknown option \"" + name)) << r.output;
  }
}

}  // namespace
}  // namespace qinghe::server::test
