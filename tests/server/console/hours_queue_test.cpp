#include "server/console/hours_queue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_server.h"

namespace qinghe::server {
namespace {

// Listed stores with hours that do not read, one proposed, and some that read.
SeedData seedWithHours() {
  SeedData seed = test::smallSeed();
  for (auto& s : seed.stores)
    s.openingHours = "11:00-20:00";
  const char* unread[] = {"依現場公告", "06:00-售完為止", "看心情", "10-20", "11:00-20:00"};
  for (int i = 0; i < 5; ++i)
    seed.stores[static_cast<std::size_t>(2 * i)].openingHours = unread[i];
  seed.stores[8].restDays = "看天氣";  // k09: hours read, rest days do not
  seed.stores[1].openingHours = "";    // not filled in: not a text to correct
  seed.stores[2].openingHours = "依現場公告";
  seed.stores[2].state = StoreState::Proposed;  // k03: not listed
  return seed;
}

TEST(UnreadableHours, ListsTheListedStoresWhoseHoursDoNotReadPageByPage) {
  test::TestServer server(seedWithHours());
  std::vector<std::string> keys;
  std::optional<TimeKeyset> after;
  std::int64_t total = -1;
  for (int page = 0; page < 10; ++page) {
    const auto p = unreadableHours(server.storage(), after, 2);
    if (total >= 0) {
      EXPECT_EQ(p.total, total);
    }
    total = p.total;
    for (const auto& row : p.rows)
      keys.push_back(row.store.key);
    if (!p.more) break;
    after = TimeKeyset{p.rows.back().sortTime, p.rows.back().store.key};
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"k01", "k05", "k07", "k09"}));
  EXPECT_EQ(total, 4);
}

}  // namespace
}  // namespace qinghe::server
