#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "server/geo/geo.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

struct Rated {
  std::string key;
  double lat;
  std::vector<int> stars;  // one rating per device
};

// Stores of 高雄市 on the meridian of kOrigin, with their ratings.
SeedData seedOf(const std::vector<Rated>& stores) {
  SeedData seed;
  seed.areas = {{"高雄市", {"左營區"}}};
  seed.restaurantTypes = {"全素"};
  for (const Rated& r : stores) {
    Store s;
    s.key = r.key;
    s.name = "店" + r.key;
    s.types = {"全素"};
    s.county = "高雄市";
    s.town = "左營區";
    s.lat = r.lat;
    s.lon = kOriginLon;
    s.createdAt = 1600000000;
    seed.stores.push_back(s);
    for (std::size_t d = 0; d < r.stars.size(); ++d)
      seed.ratings.push_back({r.key, "rater" + std::to_string(d), r.stars[d]});
  }
  return seed;
}

// Every record of the rating order, page after page, following nextPageToken.
std::vector<json> ratingOrder(TestServer& server, int* pages) {
  const json body = {{"name", "高雄市"},
                     {"lat2", std::to_string(kOriginLat)},
                     {"lon2", std::to_string(kOriginLon)},
                     {"typename", ""},
                     {"sort", "2"}};
  std::vector<json> records;
  std::string token;
  for (*pages = 0; *pages < 10;) {
    std::string target = "/v1/meal/test/countyallDistance?User=d";
    if (!token.empty()) target += "&pageToken=" + urlencode(token);
    const Reply reply = server.post(target, body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    const json page = reply.json();
    ++*pages;
    for (const auto& r : page["result"])
      records.push_back(r);
    token = page.value("nextPageToken", "");
    if (token.empty()) break;
  }
  return records;
}

// The order is rounded score (high first), then distance, then key; a group that ties on both
// is split by the page boundary and must still come in key order, each store once. The keys
// are seeded out of order and differ only in the bytes a case-blind or rowid order would get
// wrong.
TEST(RatingOrder, TheKeyBreaksTiesOfScoreAndDistanceAcrossThePageBoundary) {
  const double tie = kOriginLat + 0.009;  // about 1 km north
  // Within a centimetre of `tie`: the same whole metre, so the same distance.
  const double nearTie = tie + 1e-7;
  ASSERT_EQ(distanceMetres(tie, kOriginLon, kOriginLat, kOriginLon),
            distanceMetres(nearTie, kOriginLon, kOriginLat, kOriginLon));
  const std::vector<Rated> stores = {
      {"top-c", kOriginLat + 0.02, {5}},
      {"top-a", kOriginLat + 0.03, {5, 5}},
      {"top-b", kOriginLat + 0.001, {5}},
      // Twelve stores whose ratings all round to 4, at one distance.
      {"tie-k", tie, {4}},
      {"tie-B", tie, {3, 4}},  // 3.5 rounds up to 4
      {"tie-a", nearTie, {4, 4, 3}},
      {"tie_9", tie, {4}},
      {"tie-0", tie, {5, 4, 4, 3}},
      {"tie-Z", nearTie, {4}},
      {"tie-b", tie, {4}},
      {"tie-A", tie, {4, 5, 4}},
      {"tie9", tie, {4}},
      {"tie-", tie, {4}},
      {"tie-z", tie, {4}},
      {"tie-1", nearTie, {4}},
      // After the group: nearer but rated lower, and unrated ones.
      {"low-x", kOriginLat + 0.0001, {3}},
      {"low-a", tie, {3, 3}},
      {"none-b", tie, {}},
      {"none-a", kOriginLat + 0.05, {}},
  };
  TestServer server(seedOf(stores));
  int pages = 0;
  const std::vector<json> records = ratingOrder(server, &pages);
  EXPECT_EQ(pages, 2);

  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> got, expected;
  for (const auto& r : records)
    got.emplace_back(-r["score"].get<std::int64_t>(), r["distance"].get<std::int64_t>(),
                     r["_key"].get<std::string>());
  expected = got;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  ASSERT_EQ(records.size(), stores.size()) << "every store once";

  std::vector<std::string> keys;
  for (const auto& r : records)
    keys.push_back(r["_key"]);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"top-b", "top-c", "top-a", "tie-", "tie-0", "tie-1", "tie-A",
                                      "tie-B", "tie-Z", "tie-a", "tie-b", "tie-k", "tie-z", "tie9",
                                      "tie_9", "low-x", "low-a", "none-b", "none-a"}));
  // The boundary falls inside the group, between tie-a and tie-b.
  EXPECT_EQ(records[9]["_key"], "tie-a");
  EXPECT_EQ(records[10]["_key"], "tie-b");
}

// Unrated stores at one place tie on everything but the key, over three pages.
TEST(RatingOrder, UnratedStoresAtOnePlacePageInKeyOrder) {
  std::vector<Rated> stores;
  for (const char* key :
       {"u13", "u02", "U07", "u-5", "u21", "u10", "u01", "u_0", "u20", "u11", "u03", "U12",
        "u22", "u19", "u04", "u18", "u17", "u16", "u15", "u14", "u05", "u06", "u07", "u08"}) {
    stores.push_back({key, kOriginLat + 0.004, {}});
  }
  TestServer server(seedOf(stores));
  int pages = 0;
  const std::vector<json> records = ratingOrder(server, &pages);
  EXPECT_EQ(pages, 3);
  std::vector<std::string> keys, sorted;
  for (const auto& r : records)
    keys.push_back(r["_key"]);
  for (const auto& s : stores)
    sorted.push_back(s.key);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(keys, sorted);
}

}  // namespace
}  // namespace qinghe::server::test
