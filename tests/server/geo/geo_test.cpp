/*
 * Compares the distance and text functions of geo.h with plain reference versions: a haversine
 * written out here and the printf of the C library. Large random samples are joined by fixed edge
 * cases, and the results must be equal, not merely close.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "server/geo/geo.h"

namespace qinghe::server {
namespace {

// The distance as the store lists have always computed it.
std::int64_t haversine(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double p1 = lat1 * kRad;
  const double p2 = lat2 * kRad;
  const double dp = (lat2 - lat1) * kRad;
  const double dl = (lon2 - lon1) * kRad;
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can push a slightly above 1 for opposite points; fmax keeps the square root from
  // becoming NaN.
  const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(std::fmax(0.0, 1 - a)));
  return std::llround(6371008.8 * c);
}

// Distances are those of the plain formula to the metre, with or without cosines given.
TEST(GeoDistance, MatchesThePlainFormulaEverywhere) {
  // The fixed seed gives the same points on each run, so a failure can be repeated.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> lat(-90, 90), lon(-180, 180), near(-0.05, 0.05);
  for (int i = 0; i < 200000; ++i) {
    const double a = lat(rng), b = lon(rng);
    // Odd rounds take two unrelated points, even rounds a pair at most 0.05 degree apart in each
    // direction, where rounding to the metre matters most. Only the latitude is clamped, so a
    // longitude may pass 180.
    const double c = i % 2 ? lat(rng) : std::clamp(a + near(rng), -90.0, 90.0);
    const double d = i % 2 ? lon(rng) : b + near(rng);
    const auto expected = haversine(a, b, c, d);
    ASSERT_EQ(distanceMetres(a, b, c, d), expected) << a << "," << b << " " << c << "," << d;
    ASSERT_EQ(distanceMetres(a, b, latitudeCosine(a), c, d, latitudeCosine(c)), expected);
  }
  EXPECT_EQ(distanceMetres(25.0, 121.5, 25.0, 121.5), 0);
  // Pole to pole is half the circumference, about 20015114 m.
  EXPECT_EQ(distanceMetres(90, 0, -90, 0), haversine(90, 0, -90, 0));
}

// formatDegrees writes what printf's "%.14g" writes.
TEST(GeoFormat, DegreesAreWrittenAsPrintfWritesThem) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> any(-180, 180);
  // "%.14g" changes to an exponent below 1e-4 and from 1e14 up: 1e-4 gives 0.0001, but 1e-5 gives
  // 1e-05. 179.99999999999999 rounds to 180, and -0.0 keeps its sign.
  std::vector<double> values = {0,         -0.0,
                                1,         -1,
                                0.1,       1e-5,
                                1e-4,      123456789012345.0,
                                1e15,      1e16,
                                22.666634, 120.304028,
                                25.04,     179.99999999999999,
                                5e-324};
  for (int i = 0; i < 20000; ++i) {
    values.push_back(any(rng));
    values.push_back(std::round(any(rng) * 1e6) / 1e6);
  }
  for (double v : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.14g", v);
    ASSERT_EQ(formatDegrees(v), expected) << v;
  }
}

TEST(Geo, DistancesAndPositions) {
  EXPECT_EQ(distanceMetres(22.666634, 120.304028, 22.666634, 120.304028), 0);
  // One degree along a meridian is 6371008.8 * pi / 180, about 111195 m.
  EXPECT_NEAR(distanceMetres(22.0, 120.0, 23.0, 120.0), 111195, 2);
  auto p = parsePosition("22.67+120.3");
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->lat, 22.67);
  EXPECT_TRUE(parsePosition("-22.5+-120.25"));
  // 91 and 181 are just past the limits of latitude and longitude; the last one has text after a
  // complete position.
  for (const char* bad : {"", "22.6", "abc+def", "91+120", "22+181", "22.6+120.3x"}) {
    EXPECT_FALSE(parsePosition(bad)) << bad;
  }
  EXPECT_EQ(formatPosition(22.666634, 120.304028), "22.666634+120.304028");
}

}  // namespace
}  // namespace qinghe::server
