/*
 * Checks what a store's detail page says about its opening hours and about the date of its last
 * operator check. Each test starts a server on seed data with edited hours, sets the clock or
 * writes through the console storage, then reads the detail over HTTP. Every read is a new
 * request, so the effect of a step shows in the next answer.
 */
#include <gtest/gtest.h>

#include "server/storage/console_storage.h"
#include "support/test_server.h"

namespace qinghe::server {
namespace {

using nlohmann::json;
using test::TestServer;

// 2026-11-03 (a Tuesday) at 12:00 Taiwan time.
constexpr std::int64_t kTuesdayNoon = 1793678400;

// The three stores cover plain hours with a rest day, weekday hours with a midday break, and a
// text that gives no hours at all.
SeedData seedWithHours() {
  SeedData seed = test::smallSeed();
  seed.stores[0].openingHours = "10:30-20:00";  // k01
  seed.stores[0].restDays = "週三";
  seed.stores[1].openingHours = "週一至週五 11:00~14:00 17:00~21:00";  // k02
  seed.stores[1].restDays = "";
  seed.stores[2].openingHours = "依現場公告";  // k03
  return seed;
}

json detailOf(TestServer& server, const std::string& key) {
  return server.get("/v1/meal/test/InsidePages/" + key + "?User=d").json()["result"][0];
}

TEST(DetailHours, TellsWhetherTheStoreIsOpenAtRequestTime) {
  TestServer server(seedWithHours());
  struct Case {
    std::string key;
    std::int64_t at;
    std::string openNow;
    std::string nextChange;  // "" when absent
  };
  // At 21:00 on Tuesday k01 has closed and rests on Wednesday, so it next opens on Thursday at
  // 10:30. At 15:00 k02 is in its break between 14:00 and 17:00.
  const Case cases[] = {
      {"k01", kTuesdayNoon, "open", "2026-11-03 20:00"},
      {"k01", kTuesdayNoon + 9 * 3600, "closed", "2026-11-05 10:30"},  // Wednesday rests
      {"k02", kTuesdayNoon + 3 * 3600, "closed", "2026-11-03 17:00"},
      {"k02", kTuesdayNoon + 4 * 86400, "unknown", ""},  // Saturday: not given
      {"k03", kTuesdayNoon, "unknown", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " at " + std::to_string(c.at));
    server.clock() = c.at;
    const json d = detailOf(server, c.key);
    EXPECT_EQ(d["open_now"], c.openNow);
    // Indexing a const json with a missing key is undefined behaviour, so absence is tested with
    // contains().
    if (c.nextChange.empty()) {
      EXPECT_FALSE(d.contains("next_change"));
    } else {
      EXPECT_EQ(d["next_change"], c.nextChange);
    }
    // The specified fields stay as they are.
    EXPECT_TRUE(d["banking_hours"].is_string());
    EXPECT_TRUE(d["holiday"].is_string());
  }
}

TEST(DetailHours, ChecksDateIsTheLatestOperatorCheck) {
  TestServer server(seedWithHours());
  EXPECT_FALSE(detailOf(server, "k01").contains("checked_at"));
  ConsoleStorage& console = server.storage().console();
  // 2026-11-02 23:30 UTC is 2026-11-03 07:30 in Taiwan.
  const std::int64_t lateMonday = 1793662200;
  ASSERT_TRUE(console.confirm("k01", {"ada", "電話確認仍營業", lateMonday}));
  EXPECT_EQ(detailOf(server, "k01")["checked_at"], "2026-11-03");
  // Actions that check nothing leave the date as it was; a correction is a check.
  console.record({0, lateMonday + 86400, "ada", "export", "k01", "", "", "", ""});
  // Had the export counted as a check, the date would now be 2026-11-04.
  EXPECT_EQ(detailOf(server, "k01")["checked_at"], "2026-11-03");
  auto store = console.store("k01");
  ASSERT_TRUE(store);
  store->phone = "07-5550000";
  ASSERT_TRUE(console.correct(*store, {"ada", "改電話", lateMonday + 5 * 86400}));
  EXPECT_EQ(detailOf(server, "k01")["checked_at"], "2026-11-08");
  // Another store's checks are its own.
  EXPECT_FALSE(detailOf(server, "k02").contains("checked_at"));
}

}  // namespace
}  // namespace qinghe::server
