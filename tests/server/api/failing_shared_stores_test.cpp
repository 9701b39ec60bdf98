/*
 * Starts one server whose console sessions, sign-in throttle and write limits all throw
 * StorageError, then sends it requests of both kinds. The setup callback puts the write limiter in
 * the API context and mounts a console built on the other two stores. Requests that consult one of
 * them must come back as 503 with a JSON error, while a list request still gets its 200.
 */
#include <gtest/gtest.h>

#include "server/cli/console_mount.h"
#include "server/console/console.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// Stores whose database fails every call.
struct FailingSessions final : SessionStore {
  std::string start(ConsoleSession, std::int64_t) override { throw StorageError("down"); }
  std::optional<ConsoleSession> find(const std::string&, std::int64_t) override {
    throw StorageError("down");
  }
  void passwordChanged(const std::string&, std::int64_t) override { throw StorageError("down"); }
  void end(const std::string&) override { throw StorageError("down"); }
};
struct FailingThrottle final : ThrottleStore {
  std::optional<std::chrono::milliseconds> admit(const std::string&, const std::string&,
                                                 std::int64_t) override {
    throw StorageError("down");
  }
  void succeeded(const std::string&, const std::string&, std::int64_t) override {
    throw StorageError("down");
  }
};
struct FailingWrites final : WriteLimitStore {
  bool allow(const std::string&, std::int64_t) override { throw StorageError("down"); }
};

// The default given to value() turns a missing "error" field into a failed expectation instead of
// an exception.
void expectUnavailable(const Reply& r) {
  EXPECT_EQ(r.status, 503) << r.body;
  EXPECT_TRUE(r.json().value("error", false)) << r.body;
}

// A failing store lets no request past it: each answers 503 as a failing database does.
TEST(FailingSharedStores, RequestsThatNeedThemAnswer503AndOthersGoOn) {
  TestServer server(smallSeed(), [](ServerOptions& o, ApiContext& c) {
    c.writeLimits = std::make_shared<FailingWrites>();
    mountConsole(std::make_shared<Console>(ConsoleOptions{}, std::make_shared<FailingSessions>(),
                                           std::make_shared<FailingThrottle>()),
                 o, c);
  });
  expectUnavailable(
      server.post("/v1/favorites/test/favorites?User=d1", json{{"type", "meal"}, {"to", "k01"}}));
  const std::map<std::string, std::string> form = {
      {"Content-Type", "application/x-www-form-urlencoded"}};
  expectUnavailable(
      httpRequest(server.port(), "POST", "/admin/login", "name=ada&password=pw", form));
  auto signed_ = form;
  // The request needs a cookie under the console's name, so that there is a session to look up in
  // the failing store.
  signed_["Cookie"] = std::string(kConsoleCookie) + "=" + std::string(64, 'a');
  expectUnavailable(httpRequest(server.port(), "GET", "/admin/api/session", "", signed_));
  // Screened from its header, before the body is read.
  expectUnavailable(
      httpRequest(server.port(), "POST", "/admin/api/stores/k01/close", "reason=x", signed_));
  // This list is answered from memory and is no write, so neither the write limiter nor the
  // console's stores can hold it up.
  EXPECT_EQ(server
                .post("/v1/meal/test/countyallDistance?User=d1",
                      json{{"name", "高雄市"}, {"lat2", "22.6"}, {"lon2", "120.3"}})
                .status,
            200);
}

}  // namespace
}  // namespace qinghe::server::test
