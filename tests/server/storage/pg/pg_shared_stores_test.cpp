/*
 * Checks that sessions, the sign-in throttle and the device write limits kept in PostgreSQL act as
 * one across two sets of stores. The fixture opens the same database twice; a test takes a step
 * through one set and looks for its effect through the other, or runs threads on both at once. The
 * tests pass the time in, in seconds, so idle hours and sliding minutes need no waiting. Some
 * tests also read the tables over a separate connection, to see what is stored and what has been
 * swept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/storage/open/sql_open.h"
#include "server/storage/storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using std::chrono::milliseconds;

// Two processes' stores on one database: each opens the database, as a server process does.
class PgSharedStores : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
    // Asked for once and opened twice: on PostgreSQL each call of testDatabaseUrl names another
    // database, so a second call would leave the two sets nothing to share.
    url = testDatabaseUrl(dir.path(), "unused");
    // The 3 is how many writes a device may make in a minute. The result is dereferenced
    // unchecked, which the skip above allows: on SQLite it is empty.
    a = *openDatabase(url)->sharedStores(3);
    b = *openDatabase(url)->sharedStores(3);
  }
  // Reads over a new connection, so it sees only what the stores have committed. Counts come back
  // as text, hence comparisons such as "3".
  std::string scalar(const std::string& sql) {
    auto c = connectSql(url);
    auto q = c->prepare(sql);
    EXPECT_TRUE(q->step()) << sql;
    return q->text(0);
  }
  TempDir dir;
  std::string url;
  SharedStores a, b;
};

TEST_F(PgSharedStores, ASessionIsKeptByTheHashOfItsTokenAndHonouredByEveryProcess) {
  ConsoleSession s;
  s.operatorName = "ada";
  s.passwordVersion = 3;
  s.mustChangePassword = true;
  s.oneTimeHash = "scrypt$one-time";
  const std::string token = a.sessions->start(s, 1000);
  ASSERT_EQ(token.size(), 64u);
  const auto found = b.sessions->find(token, 1010);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->operatorName, "ada");
  EXPECT_EQ(found->passwordVersion, 3);
  EXPECT_TRUE(found->mustChangePassword);
  EXPECT_EQ(found->oneTimeHash, "scrypt$one-time");
  EXPECT_EQ(found->csrf.size(), 64u);
  EXPECT_EQ(found->started, 1000);
  // A find is a use of the session: it moves lastSeen to its own time, while started stays at
  // 1000.
  EXPECT_EQ(found->lastSeen, 1010);
  EXPECT_EQ(a.sessions->screen(token, 1011)->csrf, found->csrf);
  EXPECT_FALSE(b.sessions->find(token + "0", 1010));
  EXPECT_FALSE(b.sessions->screen("", 1010));

  // The whole row as JSON, so the raw token would show up in whichever column held it; only its
  // sessionKeyOf form may be there.
  const std::string row = scalar("SELECT row_to_json(s)::text FROM console_sessions s");
  EXPECT_EQ(row.find(token), std::string::npos) << row;
  EXPECT_NE(row.find(sessionKeyOf(token)), std::string::npos) << row;

  // One call stores the new version and clears mustChangePassword, and the session stays valid
  // under the same token.
  b.sessions->passwordChanged(token, 4);
  EXPECT_EQ(a.sessions->find(token, 1020)->passwordVersion, 4);
  EXPECT_FALSE(a.sessions->find(token, 1020)->mustChangePassword);
  b.sessions->end(token);
  EXPECT_FALSE(a.sessions->find(token, 1030));
  EXPECT_FALSE(a.sessions->screen(token, 1030));
}

TEST_F(PgSharedStores, SessionsEndAfterIdleTimeOrTheirLifetimeAndAreSweptLater) {
  ConsoleSession s;
  s.operatorName = "ada";
  const std::int64_t t = 100000;
  const std::string token = a.sessions->start(s, t);
  // Used every hour, in turn through either process, it lives twelve hours, then ends.
  for (std::int64_t at = t + 3600; at < t + SessionStore::kLifetime; at += 3600)
    ASSERT_TRUE((at % 7200 == 0 ? a : b).sessions->find(token, at)) << at - t;
  // The last find was an hour earlier, well within the idle time, so it is the lifetime that ends
  // the session here, however recently it was used.
  EXPECT_FALSE(a.sessions->find(token, t + SessionStore::kLifetime));
  EXPECT_FALSE(a.sessions->screen(token, t + SessionStore::kLifetime));

  const std::string idle = a.sessions->start(s, t);
  // The idle limit is exclusive: one second before kIdle the session is still good, at kIdle it is
  // gone.
  EXPECT_TRUE(b.sessions->screen(idle, t + SessionStore::kIdle - 1));
  EXPECT_FALSE(b.sessions->find(idle, t + SessionStore::kIdle));
  // A screen is no use: the session still ends two hours after its last request.
  const std::string screened = a.sessions->start(s, t);
  ASSERT_TRUE(b.sessions->screen(screened, t + 3600));
  EXPECT_FALSE(b.sessions->find(screened, t + SessionStore::kIdle));

  // All three sessions are dead by now, yet their rows remain: a refused find or screen deletes
  // nothing.
  EXPECT_EQ(scalar("SELECT count(*) FROM console_sessions"), "3");
  // The next session started two hours later sweeps the dead ones.
  a.sessions->start(s, t + SessionStore::kLifetime + SessionStore::kIdle);
  EXPECT_EQ(scalar("SELECT count(*) FROM console_sessions"), "1");
}

// The numbers of the sign-in throttle, with the attempts taken in turn by two processes.
TEST_F(PgSharedStores, SignInFailuresCountAcrossProcesses) {
  ThrottleStore* stores[] = {a.throttle.get(), b.throttle.get()};
  int turn = 0;
  const auto next = [&]() -> ThrottleStore& { return *stores[turn++ % 2]; };
  const std::int64_t t = 1000;
  // An admitted attempt counts as a failure at once, and succeeded() takes it back. Without that
  // call, this attempt would use up one of the five that follow.
  EXPECT_EQ(next().admit("10.0.0.1", "ada", t), milliseconds(0));
  next().succeeded("10.0.0.1", "ada", t);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(next().admit("10.0.0.1", "ada", t + i), milliseconds(0)) << i;
  EXPECT_FALSE(next().admit("10.0.0.1", "ada", t + 10));
  for (const auto wait : {milliseconds(100), milliseconds(200), milliseconds(400),
                          milliseconds(800), milliseconds(1000)})
    EXPECT_EQ(next().admit("10.0.0.2", "ada", t + 10), wait);
  EXPECT_FALSE(next().admit("10.0.0.2", "ada", t + 10));
  EXPECT_EQ(next().admit("10.0.0.3", "ada", t + 11), milliseconds(1000));
  next().succeeded("10.0.0.3", "ada", t + 11);
  for (std::size_t i = ThrottleStore::kFailures; i < ThrottleStore::kAddressFailures; ++i)
    EXPECT_TRUE(next().admit("10.0.0.1", "bob" + std::to_string(i), t + 10)) << i;
  EXPECT_FALSE(next().admit("10.0.0.1", "carol", t + 10));
  EXPECT_FALSE(next().admit("10.0.0.1", "ada", t + 59));
  EXPECT_TRUE(next().admit("10.0.0.1", "ada", t + 60));
  // No delay: of the name's failures only the attempt at t + 60 is still within the minute.
  EXPECT_EQ(next().admit("10.0.0.4", "ada", t + 71), milliseconds(0));
  // A minute after their last failure the rows are swept.
  next().admit("10.0.0.5", "eve", t + 200);
  EXPECT_EQ(scalar("SELECT count(*) FROM signin_failures"), "3");
}

// 24 attempts at the same second, of which exactly kFailures may pass. If counting and recording
// were not one atomic step in the database, two connections could both see room for the last one.
TEST_F(PgSharedStores, SignInsAtOnceFromTwoProcessesPassTheLimitTogetherNever) {
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto& store = *(i % 2 == 0 ? a : b).throttle;
      for (int k = 0; k < 3; ++k)
        if (store.admit("10.0.0.9", "ada", 5000)) ++admitted;
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(admitted.load(), static_cast<int>(ThrottleStore::kFailures));
}

TEST_F(PgSharedStores, ADevicesWritesCountInEveryProcessOverASlidingMinute) {
  EXPECT_TRUE(a.writeLimits->allow("d1", 1000));
  EXPECT_TRUE(b.writeLimits->allow("d1", 1010));
  EXPECT_TRUE(a.writeLimits->allow("d1", 1020));
  // Refused writes are not recorded. If this one and the one at 1059 counted, the write at 1060
  // would be refused as well, though the one from 1000 has left.
  EXPECT_FALSE(b.writeLimits->allow("d1", 1030));
  EXPECT_TRUE(b.writeLimits->allow("d2", 1030)) << "another device has its own";
  EXPECT_FALSE(a.writeLimits->allow("d1", 1059));
  EXPECT_TRUE(a.writeLimits->allow("d1", 1060)) << "the first write left the minute";
  EXPECT_FALSE(b.writeLimits->allow("d1", 1069));
  EXPECT_TRUE(b.writeLimits->allow("d1", 1070));
  // Writes at once from both processes: the limit holds.
  std::atomic<int> allowed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto& store = *(i % 2 == 0 ? a : b).writeLimits;
      for (int k = 0; k < 4; ++k)
        if (store.allow("busy", 2000)) ++allowed;
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(allowed.load(), 3);
  // Devices quiet for a minute are swept by the next write a minute on.
  EXPECT_TRUE(a.writeLimits->allow("d3", 2100));
  EXPECT_EQ(scalar("SELECT string_agg(device, ',') FROM device_writes"), "d3");
}

// Zero means unlimited: the shared stores still exist, but writeLimits is null, so it must be
// checked before use.
TEST_F(PgSharedStores, NoLimitMeansNoWriteStore) {
  EXPECT_FALSE(openDatabase(url)->sharedStores(0)->writeLimits);
}

// A plain TEST, so it runs whichever database the other tests use. The result is empty even with a
// write limit of 60 asked for.
TEST(SqliteSharedStores, NoneEachProcessKeepsItsOwnInMemory) {
  TempDir dir;
  EXPECT_FALSE(openDatabase("sqlite:" + (dir.path() / "one.db").string())->sharedStores(60));
}

}  // namespace
}  // namespace qinghe::server::test
