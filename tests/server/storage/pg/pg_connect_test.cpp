#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>  // before asio, whose awaitable.hpp uses std::exchange

#include <boost/asio.hpp>

#include "server/storage/open/sql_open.h"
#include "server/storage/pg/pg_connect.h"
#include "server/storage/pg/pg_db.h"
#include "server/storage/storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace net = boost::asio;

// A host whose kernel takes the connection but whose server never answers (stopped, or
// swapping) fails the connection after connect_timeout instead of holding the request.
TEST(PgConnect, AHostThatNeverAnswersFailsWithinTheConnectTimeout) {
  if (testOnPostgres()) GTEST_SKIP() << "needs no cluster: runs in the SQLite run";
  net::io_context ioc;
  net::ip::tcp::acceptor silent(ioc, {net::ip::make_address("127.0.0.1"), 0});
  const auto port = silent.local_endpoint().port();
  std::atomic<bool> done{false};
  bool failed = false;
  const auto start = std::chrono::steady_clock::now();
  std::thread connecting([&] {
    try {
      pg::Connection c("postgresql://postgres@127.0.0.1:" + std::to_string(port) + "/postgres");
    } catch (const StorageError&) {
      failed = true;
    }
    done = true;
  });
  while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto waited = std::chrono::steady_clock::now() - start;
  silent.close();  // ends a connection still waiting
  connecting.join();
  EXPECT_TRUE(failed);
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_GE(waited, std::chrono::seconds(4));
}

// The seconds a connection to `url` takes to fail, and whether it failed.
std::pair<double, bool> connecting(const std::string& url,
                                   const std::shared_ptr<pg::ConnectGate>& gate) {
  const auto start = std::chrono::steady_clock::now();
  bool failed = false;
  try {
    pg::Connection c(url, gate);
  } catch (const StorageError&) {
    failed = true;
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), failed};
}

// Connections of one database that cannot reach its server fail at once after one of them
// waited out its attempt, and then try again one at a time: requests on the other threads are
// not held while a host does not answer.
TEST(PgConnect, AfterAFailedAttemptTheOthersFailAtOnceAndOneTriesAgain) {
  if (testOnPostgres()) GTEST_SKIP() << "needs no cluster: runs in the SQLite run";
  net::io_context ioc;
  net::ip::tcp::acceptor silent(ioc, {net::ip::make_address("127.0.0.1"), 0});
  const std::string url =
      "postgresql://postgres@127.0.0.1:" + std::to_string(silent.local_endpoint().port()) +
      "/postgres?connect_timeout=2";
  auto gate = std::make_shared<pg::ConnectGate>();
  const auto first = connecting(url, gate);
  EXPECT_TRUE(first.second);
  EXPECT_GE(first.first, 1.5);
  const auto next = connecting(url, gate);
  EXPECT_TRUE(next.second);
  EXPECT_LT(next.first, 0.5);
  std::this_thread::sleep_for(pg::ConnectGate::kRetryAfter + std::chrono::milliseconds(100));
  std::pair<double, bool> again;
  std::thread trying([&] { again = connecting(url, gate); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto meanwhile = connecting(url, gate);
  trying.join();
  EXPECT_TRUE(again.second);
  EXPECT_GE(again.first, 1.5);
  EXPECT_TRUE(meanwhile.second);
  EXPECT_LT(meanwhile.first, 0.5);
}

// A COMMIT that fails ends the transaction: the rollback that follows sends nothing (it would
// reconnect to a server that went away, and warn that no transaction is in progress).
TEST(PgConnect, AFailedCommitEndsTheTransactionWithoutARollback) {
  if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
  TempDir dir;
  auto c = connectSql(testDatabaseUrl(dir.path(), "unused"));
  c->exec(
      "CREATE TABLE chain (id BIGINT PRIMARY KEY, next BIGINT REFERENCES chain (id) "
      "DEFERRABLE INITIALLY DEFERRED)");
  testing::internal::CaptureStderr();
  {
    sql::Transaction t(*c);
    c->exec("INSERT INTO chain (id, next) VALUES (1, 2)");
    EXPECT_THROW(t.commit(), StorageError);  // the key is checked at the commit
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  auto q = c->prepare("SELECT count(*) FROM chain");
  ASSERT_TRUE(q->step());
  EXPECT_EQ(q->integer(0), 0);
}

// A session commits at least as synchronously as `on` (on disk, and on the synchronous
// standbys), and keeps what the server asks beyond it: remote_apply makes a commit visible on
// the standby before it returns.
TEST(PgConnect, ASessionCommitsAtLeastSynchronously) {
  if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
  TempDir dir;
  const std::string url = testDatabaseUrl(dir.path(), "unused");
  const std::string name = url.substr(url.rfind('/') + 1);
  const struct {
    const char* asked;
    const char* session;
  } cases[] = {{"off", "on"},
               {"local", "on"},
               {"on", "on"},
               {"remote_write", "remote_write"},
               {"remote_apply", "remote_apply"}};
  auto admin = connectSql(url);
  for (const auto& c : cases) {
    admin->exec("ALTER DATABASE " + name + " SET synchronous_commit = " + c.asked);
    pg::Connection session(url);
    auto q = session.prepare("SELECT current_setting('synchronous_commit')");
    ASSERT_TRUE(q->step());
    EXPECT_EQ(q->text(0), c.session) << c.asked;
  }
}

}  // namespace
}  // namespace qinghe::server::test
