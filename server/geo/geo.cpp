/*
 * Measures distances on a sphere and reads and writes degree texts, with no state beyond two
 * constants. The distance has one implementation, which takes the latitude cosines ready made; the
 * shorter overload computes them and calls it. A caller comparing one place with many can thus
 * compute each cosine once. Parsing runs from parsePosition to parseDegrees, and formatting from
 * formatPosition to formatDegrees.
 */
#include "server/geo/geo.h"

#include <charconv>
#include <cmath>

namespace qinghe::server {

namespace {

constexpr double kRadius = 6371008.8;
constexpr double kRad = 3.14159265358979323846 / 180.0;

}  // namespace

double latitudeCosine(double lat) {
  return std::cos(lat * kRad);
}

// Each cosine must belong to the latitude before it and come from latitudeCosine; nothing checks
// this, and a mismatch gives a wrong distance silently.
std::int64_t distanceMetres(double lat1, double lon1, double cosLat1, double lat2, double lon2,
                            double cosLat2) {
  const double dp = (lat2 - lat1) * kRad;
  const double dl = (lon2 - lon1) * kRad;
  const double sinHalfDp = std::sin(dp / 2);
  const double sinHalfDl = std::sin(dl / 2);
  const double a = sinHalfDp * sinHalfDp + cosLat1 * cosLat2 * sinHalfDl * sinHalfDl;
  // The floor at 0 keeps the root real when rounding makes a exceed 1, as it may for points on
  // opposite sides of the globe.
  const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(std::fmax(0.0, 1 - a)));
  return std::llround(kRadius * c);
}

std::int64_t distanceMetres(double lat1, double lon1, double lat2, double lon2) {
  return distanceMetres(lat1, lon1, latitudeCosine(lat1), lat2, lon2, latitudeCosine(lat2));
}

std::optional<double> parseDegrees(std::string_view text, double limit) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  // The length is measured after the spaces are gone, so padding does not count towards the 40
  // characters.
  if (text.empty() || text.size() > 40) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

std::optional<LatLon> parsePosition(std::string_view text) {
  // The latitude may itself start with "+" or "-"; split at the first separator after it.
  std::size_t sep = std::string_view::npos;
  // Starts at 1 so that a sign in front is not taken for the separator: "-22.5+120.3" splits at
  // index 5 into "-22.5" and "120.3".
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '+' || text[i] == ',') {
      sep = i;
      break;
    }
  }
  if (sep == std::string_view::npos) return std::nullopt;
  auto lat = parseDegrees(text.substr(0, sep), 90);
  auto lon = parseDegrees(text.substr(sep + 1), 180);
  if (!lat || !lon) return std::nullopt;
  return LatLon{*lat, *lon};
}

std::string formatDegrees(double degrees) {
  // As printf's "%.14g" writes it.
  char buf[64];
  const auto end =
      std::to_chars(buf, buf + sizeof buf, degrees, std::chars_format::general, 14).ptr;
  // to_chars writes no terminating zero, so the end pointer bounds the string. 64 bytes are ample
  // for 14 digits, sign, point and exponent.
  return std::string(buf, end);
}

std::string formatPosition(double lat, double lon) {
  return formatDegrees(lat) + "+" + formatDegrees(lon);
}

}  // namespace qinghe::server
