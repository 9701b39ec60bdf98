#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe::server {

struct LatLon {
  double lat = 0;
  double lon = 0;
};

// Great-circle distance on a sphere of the Earth's mean radius, in whole metres.
std::int64_t distanceMetres(double lat1, double lon1, double lat2, double lon2);

// The same with the cosines of both latitudes given (latitudeCosine), for many distances from
// one place; the result is the same to the last bit.
std::int64_t distanceMetres(double lat1, double lon1, double cosLat1, double lat2, double lon2,
                            double cosLat2);
double latitudeCosine(double lat);

// Parses a decimal degree text ("22.666634"); nullopt unless it is a finite number in `limit`.
std::optional<double> parseDegrees(std::string_view text, double limit);

// Parses "lat+lon" (also "lat,lon"); nullopt unless both parts are valid degrees.
std::optional<LatLon> parsePosition(std::string_view text);

// Decimal text of degrees, up to 14 significant digits, no trailing zeros.
std::string formatDegrees(double degrees);

// "lat+lon" as the records carry it.
std::string formatPosition(double lat, double lon);

}  // namespace qinghe::server
