/*
 * Measures great-circle distances and finds the closest town by a linear scan of the whole town
 * table.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "server/demo/taiwan_towns.h"

namespace qinghe::server::demo {

// Haversine formula on a sphere of mean Earth radius. Rounding can push a just above 1 for
// opposite points, and min keeps asin from returning NaN.
double distanceMetres(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kEarthRadius = 6371008.8;
  constexpr double kRad = std::numbers::pi / 180.0;
  const double dLat = (lat2 - lat1) * kRad;
  const double dLng = (lng2 - lng1) * kRad;
  const double a =
      std::sin(dLat / 2) * std::sin(dLat / 2) +
      std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLng / 2) * std::sin(dLng / 2);
  return 2 * kEarthRadius * std::asin(std::sqrt(std::min(1.0, a)));
}

// The limit starts as the best distance and shrinks with each match. A town exactly at maxMetres
// counts, and on a tie the later table entry wins.
const TownCentre* nearestTown(double latitude, double longitude, double maxMetres) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return nullptr;
  const TownCentre* best = nullptr;
  double bestDistance = maxMetres;
  for (const TownCentre& town : taiwanTowns()) {
    const double d = distanceMetres(latitude, longitude, town.latitude, town.longitude);
    if (d <= bestDistance) {
      bestDistance = d;
      best = &town;
    }
  }
  return best;
}

}  // namespace qinghe::server::demo
