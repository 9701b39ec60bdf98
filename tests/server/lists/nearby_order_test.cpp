#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "server/geo/geo.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// The widening-box search of the distance order gives, page after page, exactly the stores of a
// full sort by (distance, key), for stores spread from next door to the far side of the Earth.
TEST(NearbyOrder, BoxSearchPagesMatchAFullSort) {
  TempDir dir;
  auto db = openDatabase(testDatabaseUrl(dir.path(), "n.db"));
  auto storage = db->connect();
  SeedData seed;
  seed.areas = {{"高雄市", {"左營區"}}};
  seed.restaurantTypes = {"全素"};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 300; ++i) {
    Store s;
    s.key = "n" + std::to_string(1000 + i);
    s.name = s.key;
    s.types = {"全素"};
    s.county = "高雄市";
    // A third near the origin, a third within a few hundred km, a third anywhere.
    const double spread = i % 3 == 0 ? 0.02 : i % 3 == 1 ? 3 : 170;
    s.lat = std::clamp(kOriginLat + (unit(rng) * 2 - 1) * spread, -89.9, 89.9);
    s.lon = kOriginLon + (unit(rng) * 2 - 1) * spread;
    if (s.lon > 180) s.lon -= 360;
    if (s.lon < -180) s.lon += 360;
    if (i % 50 == 7) s.lat = kOriginLat, s.lon = kOriginLon;  // distance 0, ties broken by key
    s.createdAt = 1;
    seed.stores.push_back(s);
  }
  seed.stores[1].lat = 0.01;  // across the antimeridian from the last origin, about 17 km away
  seed.stores[1].lon = -179.95;
  for (int i = 2; i < 14; ++i) {  // a full page on this side of it, 5 to 70 km away
    seed.stores[static_cast<std::size_t>(i)].lat = 0.045 * (i - 1);
    seed.stores[static_cast<std::size_t>(i)].lon = 179.9;
  }
  storage->maintenance().seed(seed);
  const std::pair<double, double> origins[] = {
      {kOriginLat, kOriginLon}, {25.0, 121.5}, {-33.9, 151.2}, {64.1, -21.9}, {0, 179.9}};
  for (const auto& [lat, lon] : origins) {
    SCOPED_TRACE(std::to_string(lat) + "," + std::to_string(lon));
    std::vector<std::pair<std::int64_t, std::string>> expected;
    for (const auto& s : seed.stores)
      expected.emplace_back(distanceMetres(s.lat, s.lon, lat, lon), s.key);
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<std::int64_t, std::string>> got;
    StoreQuery q;
    q.originLat = lat;
    q.originLon = lon;
    q.limit = 10;
    for (int page = 0; page < 40; ++page) {
      auto p = storage->app().findStores(q);
      EXPECT_EQ(p.total, 300);
      for (const auto& row : p.rows)
        got.emplace_back(row.distance, row.store.key);
      if (!p.more) break;
      q.after = StoreKeyset{0, p.rows.back().distance, "", p.rows.back().store.key};
    }
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace qinghe::server::test
