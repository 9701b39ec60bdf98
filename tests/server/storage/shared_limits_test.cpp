/*
 * Checks over HTTP that two running server processes on one PostgreSQL database share console
 * sessions, the device write allowance and the sign-in throttle. The fixture seeds the database
 * and adds an operator over a direct connection, then starts both servers with the same arguments.
 * Each test acts on one server and expects the other to know of it, or sends to both at once. The
 * servers go by the real clock, so the limits are reached by number of requests within a minute,
 * not by passing times in.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "server/console/console.h"
#include "server/console/console_password.h"
#include "support/console_fixture.h"
#include "support/server_process.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

constexpr const char* kPassword = "ada-password-123";
// Small, so that a short burst goes past it; the expected counts below are multiples of it.
constexpr int kWritesPerMinute = 6;

// Two server processes on one PostgreSQL database, each with a data folder of its own, as
// behind a load balancer; the operator "ada" signs in with kPassword.
class SharedLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testOnPostgres()) GTEST_SKIP() << "each process keeps its own limits on SQLite";
    url = testDatabaseUrl(dir.path(), "shared.db");
    {
      // The block closes this connection before the servers start, and the seed and the operator
      // are in place by then.
      auto direct = openDatabase(url)->connect();
      direct->maintenance().seed(smallSeed());
      const std::int64_t now = std::time(nullptr);
      Operator op;
      op.name = "ada";
      op.passwordHash = hashPassword(kPassword, {10, 8, 1});
      op.mustChangePassword = false;
      op.passwordVersion = 1;
      op.createdAt = now;
      ASSERT_TRUE(direct->console().addOperator(op, {kCommandLineOperator, "", now}));
    }
    const std::vector<std::string> args = {"--database",          url,
                                           "--threads",           "2",
                                           "--writes-per-minute", std::to_string(kWritesPerMinute)};
    a = std::make_unique<ServerProcess>(dir.path(), args);
    b = std::make_unique<ServerProcess>(otherData.path(), args);
    // Port 0 means the server did not start. A failed ASSERT in SetUp keeps the test's body from
    // running against it.
    ASSERT_NE(a->port(), 0) << a->startOutput();
    ASSERT_NE(b->port(), 0) << b->startOutput();
  }

  static Reply login(unsigned short port, const std::string& password) {
    return httpRequest(port, "POST", "/admin/login",
                       formBody({{"name", "ada"}, {"password", password}}),
                       {{"Content-Type", "application/x-www-form-urlencoded"}});
  }
  // Sends the cookie, and the CSRF token only once it is known: the first session request has to
  // go out without one, as its answer is where the token comes from.
  static Reply send(unsigned short port, const std::string& method, const std::string& target,
                    const Signed& who, const std::string& body = "") {
    std::map<std::string, std::string> headers = {{"Cookie", who.cookie}};
    if (!who.csrf.empty()) headers["X-CSRF-Token"] = who.csrf;
    if (!body.empty()) headers["Content-Type"] = "application/x-www-form-urlencoded";
    return httpRequest(port, method, target, body, headers);
  }

  TempDir dir;
  TempDir otherData;
  std::string url;
  std::unique_ptr<ServerProcess> a, b;
};

TEST_F(SharedLimits, ASessionMadeOnOneProcessIsHonouredByTheOtherUntilEitherEndsIt) {
  const Reply signedIn = login(a->port(), kPassword);
  ASSERT_EQ(signedIn.status, 200) << signedIn.body;
  const std::string setCookie = signedIn.header("Set-Cookie");
  // Keeps the name=value part before the first ';', since the attributes after it are not sent
  // back in a Cookie header.
  Signed ada{setCookie.substr(0, setCookie.find(';')), ""};
  const Reply session = send(b->port(), "GET", "/admin/api/session", ada);
  ASSERT_EQ(session.status, 200) << session.body;
  EXPECT_EQ(session.json().value("operator", ""), "ada");
  ada.csrf = session.json().value("csrf", "");
  // A request with a body is screened by its header on the other process too.
  const Reply action = send(b->port(), "POST", "/admin/api/stores/k01/nosuchaction", ada, "x=1");
  // 404 is the good outcome: the request got past the session check and failed only on the unknown
  // action. After the sign-out the same request gets 401.
  EXPECT_EQ(action.status, 404) << action.body;

  const Reply out = send(a->port(), "POST", "/admin/api/logout", ada, "x=1");
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(send(b->port(), "GET", "/admin/api/session", ada).status, 401);
  EXPECT_EQ(send(b->port(), "POST", "/admin/api/stores/k01/nosuchaction", ada, "x=1").status, 401);
  EXPECT_EQ(send(a->port(), "GET", "/admin/api/session", ada).status, 401);
}

// Four threads send kWritesPerMinute writes each, 24 in all: 6 are answered 200 and 18 get 429.
// The two counts add up to every request sent, so any other status fails the test. The burst must
// finish within a minute, or the first writes would leave the window and free room for more.
TEST_F(SharedLimits, ADevicesWritesThroughBothProcessesAtOnceGetOneAllowance) {
  std::atomic<int> written{0}, refused{0};
  std::vector<std::thread> threads;
  for (const unsigned short port : {a->port(), b->port()}) {
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, port] {
        for (int i = 0; i < kWritesPerMinute; ++i) {
          // The same favourite each time: a repeat uses up the allowance like a new one.
          const Reply r = httpRequest(port, "POST", "/v1/favorites/test/favorites?User=busy",
                                      json{{"type", "meal"}, {"to", "k01"}}.dump());
          if (r.status == 200) ++written;
          if (r.status == 429) ++refused;
        }
      });
    }
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(written.load(), kWritesPerMinute);
  EXPECT_EQ(refused.load(), 3 * kWritesPerMinute);
  // Another device has its own allowance.
  EXPECT_EQ(httpRequest(b->port(), "POST", "/v1/favorites/test/favorites?User=calm",
                        json{{"type", "meal"}, {"to", "k01"}}.dump())
                .status,
            200);
}

// The wrong passwords use up kFailures on one server, each still answered 401. The correct
// password then gets 429 on both, so the throttle decides before a right password can help. All
// requests come from this machine, hence from one address as the servers see it.
TEST_F(SharedLimits, SignInFailuresOnOneProcessRefuseTheAddressOnTheOther) {
  for (std::size_t i = 0; i < ThrottleStore::kFailures; ++i)
    ASSERT_EQ(login(a->port(), "wrong-password").status, 401) << i;
  const Reply refused = login(b->port(), kPassword);
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(login(a->port(), kPassword).status, 429);
}

}  // namespace
}  // namespace qinghe::server::test
