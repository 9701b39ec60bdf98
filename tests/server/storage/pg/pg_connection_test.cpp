/*
 * Tests the PostgreSQL connection layer: numbering of named parameters, recovery from a lost
 * session, concurrent migration, commit counting and the change log of stores. The parameter test
 * is plain string work and runs without a server, while the fixture's tests are skipped unless the
 * suite runs on PostgreSQL. They open several connections to one database address, so one can end,
 * migrate or fill what another then looks at.
 */
#include <gtest/gtest.h>

#include <thread>

#include "server/storage/open/sql_open.h"
#include "server/storage/pg/pg_db.h"
#include "server/storage/pg/pg_migrations.h"
#include "server/storage/storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// A name gets its number at its first appearance and keeps it, so "SELECT :a, :b, :a" becomes $1,
// $2, $1 with the names :a and :b. The name at index i therefore belongs to $i+1. Quoted text is
// left alone, a doubled quote does not end it, and an unclosed one runs to the end of the
// statement. A colon before a digit starts no name.
TEST(PgParameters, NamesBecomeNumbersOutsideQuotesAndCasts) {
  const struct {
    const char* sql;
    const char* numbered;
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT :a, :b, :a", "SELECT $1, $2, $1", {":a", ":b"}},
      {"WHERE x = ':not' AND y = :yes", "WHERE x = ':not' AND y = $1", {":yes"}},
      {"SELECT \":quoted\", CAST(:v AS BIGINT), :v::text",
       "SELECT \":quoted\", CAST($1 AS BIGINT), $1::text",
       {":v"}},
      {"SELECT 'it''s :x', :y", "SELECT 'it''s :x', $1", {":y"}},
      {"SELECT '12:30', :t_2", "SELECT '12:30', $1", {":t_2"}},
      {"SELECT :1", "SELECT :1", {}},
      {"SELECT 'unclosed :x", "SELECT 'unclosed :x", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(pg::numberParameters(c.sql, names), c.numbered) << c.sql;
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

class PgConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test sees an empty url.
    if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
    url = testDatabaseUrl(dir.path(), "unused");
  }
  // Ends the server side of `c`, as a restart of PostgreSQL or an idle time-out would.
  void drop(sql::Connection& c) {
    // The process id has to be asked on the connection itself, and the statement is gone before
    // another connection ends that process.
    std::int64_t pid = 0;
    {
      auto q = c.prepare("SELECT pg_backend_pid()");
      ASSERT_TRUE(q->step());
      pid = q->integer(0);
    }
    auto other = connectSql(url);
    auto q = other->prepare("SELECT pg_terminate_backend(CAST(:pid AS INTEGER))");
    q->bind(":pid", pid);
    ASSERT_TRUE(q->step());
  }
  TempDir dir;
  std::string url;
};

// Outside a transaction there is no unfinished work to lose, so the statement can run on a new
// session. The value it reads was written through another connection.
TEST_F(PgConnection, ADroppedIdleConnectionIsOpenedAgainAtTheNextStatement) {
  auto db = openDatabase(url);
  auto storage = db->connect();
  storage->maintenance().seed(smallSeed());
  storage->console().setAndroidVersion("7", testOperator());
  auto c = connectSql(url);
  drop(*c);
  auto q = c->prepare("SELECT value FROM settings WHERE name = :name");
  q->bind(":name", "android_version");
  ASSERT_TRUE(q->step());
  EXPECT_EQ(q->text(0), "7");
}

TEST_F(PgConnection, AConnectionLostInATransactionLosesAllOfItAndNothingRunsOutsideIt) {
  auto c = connectSql(url);
  {
    sql::Transaction t(*c);
    {
      auto q = c->prepare("INSERT INTO settings (name, value) VALUES ('half', 'written')");
      q->run();
    }
    drop(*c);
    // Reopening here as for an idle connection would let this row commit by itself while the first
    // one was lost, so the statement has to throw.
    auto q = c->prepare("INSERT INTO settings (name, value) VALUES ('other', 'half')");
    EXPECT_THROW(q->run(), StorageError);
    // The transaction's destructor rolls back without a connection.
  }
  // The transaction is over, so the same connection may open a new session again, and neither row
  // is there.
  auto q = c->prepare("SELECT count(*) FROM settings WHERE name IN ('half', 'other')");
  ASSERT_TRUE(q->step());
  EXPECT_EQ(q->integer(0), 0);
}

// Processes that start together on a new database migrate it once, one after the other.
TEST_F(PgConnection, ServersStartingTogetherMigrateOnce) {
  std::vector<std::thread> starts;
  std::atomic<int> failures{0};
  for (int i = 0; i < 6; ++i) {
    starts.emplace_back([&] {
      try {
        // Counting the stores shows that the tables are usable as soon as openDatabase returns,
        // also for a thread that did not migrate.
        openDatabase(url)->connect()->maintenance().storeCount();
      } catch (const std::exception&) {
        // Caught inside the thread because an exception leaving it would end the whole test
        // program.
        ++failures;
      }
    });
  }
  for (auto& t : starts)
    t.join();
  EXPECT_EQ(failures, 0);
  auto c = connectSql(url);
  auto q = c->prepare("SELECT count(*), max(version) FROM schema_migrations");
  ASSERT_TRUE(q->step());
  // The count equals the highest version, so a migration recorded twice would show here.
  EXPECT_EQ(q->integer(0), pg::latestSchemaVersion());
  EXPECT_EQ(q->integer(1), pg::latestSchemaVersion());
}

// The lists read the database again after a commit that may have written; a read of their own
// must not count, or every list request would read again.
TEST_F(PgConnection, OnlyCommitsOfWriteTransactionsAreCounted) {
  auto c = connectSql(url);
  std::atomic<std::uint64_t> commits{0};
  c->watchCommits(&commits);
  { sql::ReadTransaction read(*c); }
  EXPECT_EQ(commits, 0u);
  {
    sql::Transaction write(*c);
    c->exec("INSERT INTO settings (name, value) VALUES ('counted', 'yes')");
    write.commit();
  }
  EXPECT_EQ(commits, 1u);
  { sql::Transaction abandoned(*c); }
  EXPECT_EQ(commits, 1u);
  // The counter is declared after the connection and so destroyed before it; the connection must
  // let go of the pointer first.
  c->unwatchCommits();
}

// Each statement that writes stores or their videos logs every store it changed once, numbered
// after everything logged before it; a statement that changes nothing takes no number.
TEST_F(PgConnection, AStatementLogsEachStoreItChangedOnceAfterWhatWasLogged) {
  std::vector<Store> stores(3);
  for (int i = 0; i < 3; ++i) {
    stores[i].key = "k" + std::to_string(i);
    stores[i].name = "店" + std::to_string(i);
    // Two videos for each store, so a log with a row per changed video would show more than three
    // rows after the import.
    stores[i].videoIds = {"v1", "v2"};
  }
  openDatabase(url)->connect()->console().importStores(stores, testOperator());
  auto c = connectSql(url);
  const auto last = [&] {
    // max() over an empty log is null, which coalesce turns into 0.
    auto q = c->prepare("SELECT coalesce(max(seq), 0), count(*) FROM store_changes");
    EXPECT_TRUE(q->step());
    return std::pair(q->integer(0), q->integer(1));
  };
  // The stores whose latest change is after `seq`, by key.
  const auto changedAfter = [&](std::int64_t seq) {
    std::vector<std::string> keys;
    // The join leaves out stores that no longer exist, which is why the delete at the end is
    // counted in store_changes directly.
    auto q = c->prepare(
        "SELECT s.key FROM store_changes c JOIN stores s ON s.id = c.store_id WHERE c.seq > "
        ":seq ORDER BY s.key");
    q->bind(":seq", seq);
    while (q->step())
      keys.push_back(q->text(0));
    return keys;
  };
  const auto [imported, logged] = last();
  EXPECT_EQ(logged, 3);
  EXPECT_EQ(changedAfter(0), (std::vector<std::string>{"k0", "k1", "k2"}));
  const struct {
    const char* sql;
    std::vector<std::string> changed;
  } cases[] = {
      {"UPDATE stores SET rating_sum = rating_sum + 1 WHERE key IN ('k0', 'k2')", {"k0", "k2"}},
      {"UPDATE stores SET rating_sum = 0 WHERE key = 'none'", {}},
      {"DELETE FROM store_videos WHERE video_id = 'v2'", {"k0", "k1", "k2"}},
      {"UPDATE store_videos SET position = 5 WHERE store_id = (SELECT id FROM stores WHERE key = "
       "'k1')",
       {"k1"}},
      {"DELETE FROM store_videos WHERE video_id = 'none'", {}},
  };
  // The cases build on each other: each starts from the number the one before reached. The first
  // changes two stores and moves it by 2, the second matches none and leaves it, and the third
  // takes a video from all three and moves it by 3.
  std::int64_t seq = imported;
  for (const auto& t : cases) {
    SCOPED_TRACE(t.sql);
    c->exec(t.sql);
    EXPECT_EQ(changedAfter(seq), t.changed);
    const auto [now, count] = last();
    EXPECT_EQ(now, seq + static_cast<std::int64_t>(t.changed.size()));
    // A changed store gets a new number in the row it already has, so the log stays at one row per
    // store.
    EXPECT_EQ(count, 3);
    seq = now;
  }
  c->exec("DELETE FROM stores WHERE key = 'k1'");
  auto q = c->prepare("SELECT count(*) FROM store_changes WHERE seq > :seq");
  q->bind(":seq", seq);
  ASSERT_TRUE(q->step());
  EXPECT_EQ(q->integer(0), 1);  // by the store's delete and its video's, under its one id
}

}  // namespace
}  // namespace qinghe::server::test
