#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Readers on connections of their own go on reading the lists while a writer on another
// connection rates store after store: every page a reader gets is whole, and once the writes are
// done every one of them shows. (Run under ThreadSanitizer by the tsan preset.)
TEST(StoreListsThreads, ReadersFollowAWriterOnAnotherConnection) {
  TempDir dir;
  auto db = openDatabase(testDatabaseUrl(dir.path(), "threads.db"));
  db->connect()->maintenance().seed(smallSeed());
  StoreQuery q;
  q.originLat = kOriginLat;
  q.originLon = kOriginLon;
  q.order = StoreOrder::RatingThenDistance;
  q.limit = 10;
  const auto before = db->connect()->app().findStores(q);
  ASSERT_EQ(before.rows.size(), 10u);

  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      auto storage = db->connect();
      do {
        const auto page = storage->app().findStores(q);
        EXPECT_EQ(page.rows.size(), 10u);
        EXPECT_EQ(page.total, before.total);
        ++reads;
      } while (writing);
    });
  }
  {
    auto writer = db->connect();
    for (int i = 1; i <= 25; ++i) {
      const std::string key = (i < 10 ? "k0" : "k") + std::to_string(i);
      EXPECT_EQ(writer->app().rate("rater", key, 5, 1700000000 + i), kDone) << key;
    }
  }
  writing = false;
  for (auto& t : readers)
    t.join();
  EXPECT_GE(reads, 3);

  const auto after = db->connect()->app().findStores(q);
  ASSERT_EQ(after.rows.size(), 10u);
  for (const auto& row : after.rows)
    EXPECT_EQ(roundedScore(row.ratingSum, row.ratingCount), 5) << row.store.key;
}

}  // namespace
}  // namespace qinghe::server::test
