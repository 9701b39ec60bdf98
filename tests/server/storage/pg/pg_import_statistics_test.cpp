#include <gtest/gtest.h>

#include "server/storage/open/sql_open.h"
#include "server/storage/storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// The planner's estimate of a table's rows: -1 until ANALYZE or VACUUM has looked at it.
double plannedRows(sql::Connection& c, const char* table) {
  auto q = c.prepare("SELECT reltuples FROM pg_class WHERE relname = :table");
  q->bind(":table", std::string_view(table));
  EXPECT_TRUE(q->step());
  return q->real(0);
}

std::vector<Store> importedStores(int count) {
  std::vector<Store> stores(count);
  for (int i = 0; i < count; ++i) {
    stores[i].key = "k" + std::to_string(i);
    stores[i].name = "店" + std::to_string(i);
    stores[i].videoIds = {"v" + std::to_string(i)};
  }
  return stores;
}

// A large import leaves the stores' tables with the statistics the export's plans need; a small
// one leaves them to autovacuum.
TEST(PgImportStatistics, ALargeImportGathersTheStatisticsOfTheStoresTables) {
  if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
  TempDir dir;
  for (const auto& [count, analyzed] : {std::pair(999, false), std::pair(1000, true)}) {
    SCOPED_TRACE(count);
    const std::string url = testDatabaseUrl(dir.path(), "db" + std::to_string(count));
    openDatabase(url)->connect()->console().importStores(importedStores(count), testOperator());
    auto c = connectSql(url);
    EXPECT_EQ(plannedRows(*c, "stores"), analyzed ? count : -1);
    EXPECT_EQ(plannedRows(*c, "store_videos"), analyzed ? count : -1);
  }
}

}  // namespace
}  // namespace qinghe::server::test
