/*
 * Runs the real server binary as a child process and ends it with signals, to see what is left on
 * disk and how it exits. ServerProcess starts the child and learns its port; the tests then talk
 * to it over HTTP. The SIGKILL test starts a second process on the same data directory and reads
 * back what the first had acknowledged.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// qinghe-server as a child process; its port is read from the line it prints on start.
class ServerProcess {
 public:
  // Returns once the child has printed its address or closed its output. In the second case port_
  // stays 0, which the tests check before sending requests.
  explicit ServerProcess(const std::filesystem::path& data) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      const std::string dataArg = data.string();
      // Port 0 lets the system pick a free port, so the real one has to be read from the output.
      execl(QINGHE_SERVER_BINARY, QINGHE_SERVER_BINARY, "serve", "--port", "0", "--data",
            dataArg.c_str(), "--threads", "2", "--quiet", "--seed-demo-if-empty",
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process.
      _exit(127);
    }
    // While the parent holds a write end, fgets would never see the end of the output if the child
    // died early.
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    while (out && std::fgets(line, sizeof line, out)) {
      std::string text = line;
      auto at = text.find("listening on http://127.0.0.1:");
      if (at != std::string::npos) {
        // The searched text is 30 characters long, so the port starts at at + 30; stoi stops at
        // the first character that is no digit.
        port_ = static_cast<unsigned short>(std::stoi(text.substr(at + 30)));
        break;
      }
    }
    // Stays open for the life of the object: with no reader left, later output of the server would
    // fail with SIGPIPE or an error.
    out_ = out;
  }
  ~ServerProcess() {
    if (pid_ > 0) kill(SIGKILL);
    if (out_) std::fclose(out_);
  }
  unsigned short port() const { return port_; }
  // Waits for the child to end and returns its wait status. Clearing pid_ keeps the destructor
  // from signalling again. Call it once only, since ::kill with pid 0 would signal the test's own
  // process group.
  int kill(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }

 private:
  pid_t pid_ = 0;
  unsigned short port_ = 0;
  FILE* out_ = nullptr;
};

TEST(Durability, AnAcknowledgedWriteSurvivesSigkill) {
  TempDir data;
  std::string key;
  {
    ServerProcess server(data.path());
    ASSERT_NE(server.port(), 0);
    auto fav = httpRequest(server.port(), "POST", "/v1/favorites/test/favorites?User=dur",
                           json({{"type", "meal"}, {"to", "demo0001"}}).dump());
    ASSERT_EQ(fav.status, 200) << fav.body;
    auto rate = httpRequest(server.port(), "POST", "/v1/score/test/score?User=dur",
                            json({{"to", "demo0001"}, {"star", 4}}).dump());
    ASSERT_EQ(rate.status, 200);
    auto add = httpRequest(server.port(), "POST", "/v1/meal/test/addmeal?User=dur",
                           json({{"name", "耐久測試店"},
                                 {"address", "高雄市左營區"},
                                 {"county", "高雄市"},
                                 {"area", "左營區"},
                                 {"type", "全素"},
                                 {"q", "22.66+120.30"}})
                               .dump());
    ASSERT_EQ(add.status, 200) << add.body;
    key = add.json()["_key"];
    int status = server.kill(SIGKILL);
    // Death by the signal shows that no shutdown code ran to save anything.
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  ServerProcess again(data.path());
  ASSERT_NE(again.port(), 0);
  auto detail =
      httpRequest(again.port(), "GET", "/v1/meal/test/InsidePages/demo0001?User=dur").json();
  EXPECT_EQ(detail["result"][0]["score"], 4);
  EXPECT_FALSE(detail["result"][0]["check"].empty());
  auto list = httpRequest(again.port(), "GET", "/v1/meal/test/addmealdata?User=dur").json();
  ASSERT_EQ(list["result"].size(), 1u);
  EXPECT_EQ(list["result"][0]["_key"], key);
  // The demo data is not loaded twice.
  EXPECT_EQ(httpRequest(again.port(), "GET", "/v1/meal/test/syssum?User=dur").json()["mealsum"],
            300);
}

TEST(Durability, SigtermFinishesCleanly) {
  TempDir data;
  ServerProcess server(data.path());
  ASSERT_NE(server.port(), 0);
  EXPECT_EQ(httpRequest(server.port(), "GET", "/v1/version").status, 200);
  int status = server.kill(SIGTERM);
  // A process that left SIGTERM at its default action would count as signalled, not as exited.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qinghe::server::test
