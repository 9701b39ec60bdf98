// The lists' refresher thread as the readers see it: the first load, a load that fails, and a
// whole load again (too many changes at once) while readers go on reading. (Run under
// ThreadSanitizer by the tsan preset.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "lists/shared_lists.h"
#include "server/storage/sqlite/sqlite_db.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

StoreQuery nearby() {
  StoreQuery q;
  q.originLat = kOriginLat;
  q.originLon = kOriginLon;
  q.limit = 10;
  return q;
}

// A read made as soon as the database is opened waits for the first load: it never answers an
// empty list as if there were no stores.
TEST(StoreListsRefresher, AReadRightAfterOpeningWaitsForTheFirstLoad) {
  TempDir dir;
  const std::string url = testDatabaseUrl(dir.path(), "first.db");
  std::int64_t total = 0;
  {
    auto db = openDatabase(url);
    auto storage = db->connect();
    storage->maintenance().seed(smallSeed());
    total = storage->app().findStores(nearby()).total;
    ASSERT_GT(total, 20);
  }  // the lists go with the last storage
  for (int round = 0; round < 3; ++round) {
    auto db = openDatabase(url);
    const auto page = db->connect()->app().findStores(nearby());
    EXPECT_EQ(page.total, total) << "round " << round;
    EXPECT_EQ(page.rows.size(), 10u) << "round " << round;
    EXPECT_TRUE(sharedLists(url)->loaded());
  }
}

// Lists whose first load fails answer StorageError (a 503), at once rather than after the
// wait for a load, and never an empty list.
TEST(StoreListsRefresher, ListsThatCannotLoadFailReadsAtOnce) {
  TempDir dir;
  sqlite::Connection c((dir.path() / "unused.db").string());
  StoreLists lists(
      []() -> std::unique_ptr<sql::Connection> { throw StorageError("the database is down"); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(lists.find(c, nearby()), StorageError);
  EXPECT_THROW(lists.areas(c), StorageError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, StoreLists::kFirstLoadWait / 2);
  EXPECT_FALSE(lists.loaded());
}

// An import that changes more stores than the lists read one by one makes the refresher load
// everything again into a new index; readers meanwhile get whole pages of the old lists or the
// new, and then the new.
TEST(StoreListsRefresher, ReadersGetWholePagesWhileTheListsLoadAgain) {
  TempDir dir;
  const std::string url = testDatabaseUrl(dir.path(), "reload.db");
  auto db = openDatabase(url);
  auto writer = db->connect();
  writer->maintenance().seed(smallSeed());
  const auto before = writer->app().findStores(nearby());
  std::vector<Store> stores;
  for (int i = 0; i < 5200; ++i) {
    Store s;
    s.name = "遠方的店" + std::to_string(i);
    s.types = {"全素"};
    s.county = "台東縣";
    s.town = "台東市";
    s.lat = 22.75 + 0.0001 * (i % 100);
    s.lon = 121.14 + 0.0001 * (i / 100);
    stores.push_back(s);
  }
  std::atomic<bool> writing{true};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      auto storage = db->connect();
      do {
        const auto page = storage->app().findStores(nearby());
        EXPECT_EQ(page.rows.size(), 10u);
        EXPECT_TRUE(page.total == before.total || page.total == before.total + 5200) << page.total;
      } while (writing);
    });
  }
  writer->console().importStores(stores, testOperator());
  // The readers go on until the reload has taken the import in.
  std::int64_t total = 0;
  for (int i = 0; i < 500 && total != before.total + 5200; ++i) {
    total = writer->app().findStores(nearby()).total;
    if (total != before.total + 5200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  writing = false;
  for (auto& t : readers)
    t.join();
  EXPECT_EQ(total, before.total + 5200);
  try {
    sharedLists(url)->checkInvariants();
  } catch (const std::logic_error& e) {
    ADD_FAILURE() << e.what();
  }
}

}  // namespace
}  // namespace qinghe::server::test
