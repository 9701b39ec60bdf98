#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

constexpr std::size_t kLimit = 3;

TestServerSetup limited() {
  return
      [](ServerOptions&, ApiContext& c) { c.writeLimits = std::make_shared<WriteLimiter>(kLimit); };
}

// Each kind of write: a device's writes past the limit within a minute are refused with 429 and a
// message; another device still writes, and so does the first one a minute later.
TEST(WriteLimits, ADeviceThatWritesTooOftenWaitsAMinuteOthersDoNot) {
  TestServer server(smallSeed(), limited());
  const json proposal = {{"name", "店"},     {"address", "地址"}, {"county", "高雄市"},
                         {"area", "左營區"}, {"type", "全素"},    {"q", "22.6+120.3"}};
  struct Case {
    const char* path;
    std::function<json(int n, const std::string& device)> body;
  } cases[] = {
      {"/v1/favorites/test/favorites",
       [](int, auto&) {
         return json{{"type", "meal"}, {"to", "k01"}};
       }},
      {"/v1/favorites/test/favoritesdelete",
       [](int, auto&) {
         return json{{"type", "meal"}, {"to", "k01"}};
       }},
      {"/v1/score/test/score",
       [](int n, auto&) {
         return json{{"to", "k01"}, {"star", n % 5 + 1}};
       }},
      {"/v1/closed/test/closed",  // another store each time, so none repeats a report
       [](int n, auto&) {
         return json{{"to", "k0" + std::to_string(n + 1)}, {"types", 2}, {"remark", ""}};
       }},
      {"/v1/meal/test/addmeal", [&](int, auto&) { return proposal; }},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string device = "device-" + std::to_string(round);
    const std::string other = "other-" + std::to_string(round++);
    auto send = [&](const std::string& who, int n) {
      return server.post(std::string(c.path) + "?User=" + who, c.body(n, who));
    };
    for (int n = 0; n < static_cast<int>(kLimit); ++n)
      ASSERT_EQ(send(device, n).status, 200) << n;
    const Reply refused = send(device, kLimit);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json(), json({{"error", true}, {"msg", "操作太頻繁，請稍後再試"}}));
    EXPECT_EQ(send(other, 0).status, 200);
    server.clock() += 59;
    EXPECT_EQ(send(device, kLimit + 1).status, 429);
    server.clock() += 1;
    EXPECT_EQ(send(device, kLimit + 2).status, 200);
  }
}

// The limit counts the writes of every kind together; reads and logins are not counted, and a
// device over its limit can still log in.
TEST(WriteLimits, WritesOfEveryKindShareTheLimitAndReadsAreFree) {
  TestServer server(smallSeed(), limited());
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(server.get("/v1/meal/test/InsidePages/k01?User=d").status, 200);
  EXPECT_EQ(server.post("/v1/score/test/score?User=d", {{"to", "k01"}, {"star", 4}}).status, 200);
  EXPECT_EQ(
      server.post("/v1/favorites/test/favorites?User=d", {{"type", "meal"}, {"to", "k02"}}).status,
      200);
  EXPECT_EQ(server.post("/v1/user/loginuser", {{"device", "d"}}).status, 200);
  EXPECT_EQ(server.post("/v1/closed/test/closed?User=d", {{"to", "k03"}, {"types", 1}}).status,
            200);
  EXPECT_EQ(server.post("/v1/score/test/score?User=d", {{"to", "k02"}, {"star", 3}}).status, 429);
  EXPECT_EQ(server.post("/v1/user/loginuser", {{"device", "d"}}).status, 200);
}

// Threads writing for one device at once are allowed the limit between them, no more.
TEST(WriteLimits, ConcurrentWritesOfOneDeviceAreCountedOnce) {
  WriteLimiter limiter(50);
  std::atomic<int> allowed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        allowed += limiter.allow("device", 1700000000) ? 1 : 0;
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(allowed, 50);
  EXPECT_TRUE(limiter.allow("another", 1700000000));
}

}  // namespace
}  // namespace qinghe::server::test
