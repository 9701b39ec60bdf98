/*
 * Checks the access log as JSON lines read back from its file, first with a server inside the test
 * and then with a separate server process. Requests go over HTTP, the log writes its lines on a
 * thread of its own, and the tests wait for them by flushing or by polling the file. They cover
 * which request details are logged, which client address is chosen, and how the log carries on
 * after its file is moved.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/api/watching.h"
#include "support/server_process.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// Gives the raw text as well as the parsed lines, for failure messages and searches across all
// fields. A file that can't be opened yields empty text and no lines, which lets callers poll; a
// line that is not valid JSON throws.
std::vector<json> linesOf(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  std::vector<json> lines;
  std::istringstream each(text);
  for (std::string line; std::getline(each, line);)
    lines.push_back(json::parse(line));
  return lines;
}

// The log is made before the server, whose setup callback hands it on, and is kept here so that
// lines() can flush it. Members are destroyed in reverse order: the server goes first and the
// directory with the log file last.
struct LoggedServer {
  explicit LoggedServer(bool behindProxy = false) {
    log = std::make_shared<AccessLog>((dir.path() / "access.log").string());
    server = std::make_unique<TestServer>(smallSeed(), [&](ServerOptions& o, ApiContext& c) {
      WatchingOptions w;
      w.accessLog = log;
      w.deviceTags = std::make_shared<DeviceTags>("secret-0123456789abcdef0123456789abcdef");
      w.behindProxy = behindProxy;
      c.watching = std::make_shared<Watching>(w);
      o.observer = c.watching;
    });
  }
  std::vector<json> lines(std::string& text) {
    // Without the flush, lines still waiting for the log's thread could be missing from the file.
    log->flush();
    return linesOf(dir.path() / "access.log", text);
  }
  TempDir dir;
  std::shared_ptr<AccessLog> log;
  std::unique_ptr<TestServer> server;
};

// One line per request with its route pattern, never its path or query; the device id only
// as its tag, the same for the same device.
TEST(AccessLogLines, OneLinePerRequestWithoutTheDeviceId) {
  LoggedServer s;
  const Reply detail = s.server->get("/v1/meal/test/InsidePages/k01?User=device-secret-1");
  ASSERT_EQ(detail.status, 200);
  ASSERT_EQ(s.server->get("/v1/meal/test/InsidePages/k02?User=device-secret-1").status, 200);
  ASSERT_EQ(s.server->get("/v1/meal/test/InsidePages/k03?User=device-secret-2").status, 200);
  // An empty body is refused, which shows that failed requests are logged too.
  ASSERT_EQ(s.server->post("/v1/meal/test/countyall?User=device-secret-1", json::object()).status,
            400);
  ASSERT_EQ(httpRequest(s.server->port(), "HEAD", "/healthz").status, 200);
  std::string text;
  const auto lines = s.lines(text);
  ASSERT_EQ(lines.size(), 5u) << text;
  const json& first = lines[0];
  EXPECT_EQ(first["method"], "GET");
  EXPECT_EQ(first["route"], "/v1/meal/test/InsidePages/*");
  EXPECT_EQ(first["status"], 200);
  EXPECT_EQ(first["bytes"], detail.body.size());
  EXPECT_EQ(first["client"], "127.0.0.1");
  EXPECT_TRUE(first["ms"].is_number());
  EXPECT_EQ(first["time"].get<std::string>().size(), 24u);  // 2027-01-02T03:04:05.678Z
  EXPECT_EQ(first["device"].get<std::string>().size(), 16u);
  EXPECT_EQ(lines[1]["device"], first["device"]);
  EXPECT_NE(lines[2]["device"], first["device"]);
  EXPECT_EQ(lines[3]["method"], "POST");
  EXPECT_EQ(lines[3]["status"], 400);
  EXPECT_EQ(lines[4]["method"], "HEAD");
  EXPECT_EQ(lines[4]["route"], "/healthz");
  // The health check carried no User, so the field is left out altogether.
  EXPECT_FALSE(lines[4].contains("device"));
  for (const char* secret : {"device-secret", "k01", "k02", "User="})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(AccessLogLines, ClientBehindAProxy) {
  const struct {
    bool behindProxy;
    const char* forwardedFor;
    const char* client;
  } cases[] = {
      {false, "203.0.113.9", "127.0.0.1"},
      {true, "203.0.113.9", "203.0.113.9"},
      {true, "198.51.100.1, 203.0.113.9", "203.0.113.9"},
  };
  for (const auto& c : cases) {
    LoggedServer s(c.behindProxy);
    httpRequest(s.server->port(), "GET", "/healthz", "", {{"X-Forwarded-For", c.forwardedFor}});
    std::string text;
    const auto lines = s.lines(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_EQ(lines[0]["client"], c.client) << c.forwardedFor;
  }
}

// The server reopens its log on SIGHUP, after logrotate moved it, and goes on serving.
TEST(AccessLogLines, TheServerReopensItsLogOnHangup) {
  TempDir dir;
  const auto path = dir.path() / "access.log";
  // A process of its own is needed because SIGHUP goes to a whole process and would otherwise hit
  // the test runner.
  ServerProcess process(dir.path() / "data", {"--access-log", path.string()});
  ASSERT_NE(process.port(), 0) << process.startOutput();
  ASSERT_EQ(httpRequest(process.port(), "GET", "/healthz").status, 200);
  // The line is written on the log's own thread, soon after the answer.
  std::string before;
  // Polls for at most 250 times 20 ms, about 5 seconds, and stops at the first text.
  for (int i = 0; i < 250 && before.empty(); ++i) {
    linesOf(path, before);
    if (before.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(before.empty());
  // A rename does not affect a file already open, so the server would keep writing to
  // access.log.1. With the old path gone, a file appearing there shows that the log was reopened.
  std::filesystem::rename(path, dir.path() / "access.log.1");
  ASSERT_EQ(::kill(process.pid(), SIGHUP), 0);
  // The log opens its file again as soon as the signal arrives.
  for (int i = 0; i < 250 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(path));
  // Sent only once the new file exists, so that its line belongs there.
  ASSERT_EQ(httpRequest(process.port(), "GET", "/healthz").status, 200);
  std::string after;
  const auto moved = linesOf(dir.path() / "access.log.1", before);
  ASSERT_EQ(moved.size(), 1u) << before;
  EXPECT_EQ(moved[0]["route"], "/healthz");
  for (int i = 0; i < 100 && after.find("/healthz") == std::string::npos; ++i) {
    linesOf(path, after);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(after.find("\"route\":\"/healthz\""), std::string::npos) << after;
  EXPECT_EQ(WEXITSTATUS(process.kill(SIGTERM)), 0);
}

}  // namespace
}  // namespace qinghe::server::test
