#include <gtest/gtest.h>

#include "server/storage/open/sql_open.h"
#include "server/storage/storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

class PgChangeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
    url = testDatabaseUrl(dir.path(), "unused");
    openDatabase(url);  // migrated
    c = connectSql(url);
  }
  // The store ids of the change log with their numbers, in the order of the numbers.
  std::vector<std::pair<std::int64_t, std::int64_t>> log() {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    auto q = c->prepare("SELECT store_id, seq FROM store_changes ORDER BY seq");
    while (q->step())
      out.emplace_back(q->integer(0), q->integer(1));
    return out;
  }
  std::int64_t addStore(const std::string& key) {
    auto q = c->prepare(
        "INSERT INTO stores (key, name, name_folded, lat, lon, created_at, state) VALUES "
        "(:key, :key, :key, 0, 0, 0, 'listed') RETURNING id");
    q->bind(":key", key);
    EXPECT_TRUE(q->step());
    return q->integer(0);
  }
  TempDir dir;
  std::string url;
  std::unique_ptr<sql::Connection> c;
};

// A transaction numbers each store it changes once, after what was logged before it, however
// many of its statements change the store; a store logged by an earlier transaction, and every
// store in a later one, is numbered again.
TEST_F(PgChangeLog, ATransactionNumbersEachStoreOnceAfterWhatWasLogged) {
  using Log = std::vector<std::pair<std::int64_t, std::int64_t>>;
  const std::int64_t a = addStore("a");
  c->exec("BEGIN");
  const std::int64_t b = addStore("b");
  const std::int64_t d = addStore("d");
  c->exec("INSERT INTO store_videos (store_id, video_id, position) SELECT id, 'v', 0 FROM stores");
  c->exec("UPDATE store_videos SET position = 1");
  c->exec("COMMIT");
  EXPECT_EQ(log(), (Log{{b, 2}, {d, 3}, {a, 4}}));

  c->exec("DELETE FROM store_videos WHERE store_id <> " + std::to_string(a));
  EXPECT_EQ(log(), (Log{{a, 4}, {b, 5}, {d, 6}}));
}

// A store inserted again under the id of one logged before takes a new number.
TEST_F(PgChangeLog, AStoreInsertedAgainUnderALoggedIdIsNumberedAgain) {
  using Log = std::vector<std::pair<std::int64_t, std::int64_t>>;
  const std::int64_t a = addStore("a");
  const std::int64_t b = addStore("b");
  c->exec("DELETE FROM stores WHERE key = 'a'");
  c->exec("INSERT INTO stores (id, key, name, name_folded, lat, lon, created_at, state) VALUES (" +
          std::to_string(a) + ", 'a', 'a', 'a', 0, 0, 0, 'listed')");
  EXPECT_EQ(log(), (Log{{b, 2}, {a, 4}}));
}

// A store logged inside a subtransaction is numbered again by a statement outside it.
TEST_F(PgChangeLog, AStoreLoggedInASubtransactionIsNumberedAgainOutsideIt) {
  c->exec("BEGIN");
  c->exec("SAVEPOINT inner_write");
  const std::int64_t id = addStore("a");
  c->exec("RELEASE SAVEPOINT inner_write");
  c->exec("INSERT INTO store_videos (store_id, video_id, position) VALUES (" + std::to_string(id) +
          ", 'v', 0)");
  c->exec("COMMIT");
  EXPECT_EQ(log(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{id, 2}}));
}

}  // namespace
}  // namespace qinghe::server::test
