// Taiwan's counties and towns with approximate town centres.
#pragma once

#include <span>
#include <string_view>

namespace qinghe::server::demo {

struct TownCentre {
  std::string_view county;  // spelled as the app's region table (台北市, 台東縣, ...)
  std::string_view town;
  double latitude;
  double longitude;
};

// Every town of the 22 counties: counties in the app's region order, each county's towns
// contiguous and in postal-code order.
std::span<const TownCentre> taiwanTowns();

// Distance on the sphere, in metres.
double distanceMetres(double lat1, double lng1, double lat2, double lng2);

// The town whose centre is nearest to the position; nullptr when none lies within maxMetres.
const TownCentre* nearestTown(double latitude, double longitude, double maxMetres);

}  // namespace qinghe::server::demo
