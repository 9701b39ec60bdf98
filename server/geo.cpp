/*
 * Computes distances between positions and converts positions to and from text, without shared
 * state. parsePosition finds the separator and leaves both halves to parseDegrees, which alone
 * decides what counts as a number. formatPosition joins two formatDegrees texts with "+", a
 * separator that parsePosition accepts.
 */
#include "server/geo.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qinghe::server {

std::int64_t distanceMetres(double lat1, double lon1, double lat2, double lon2) {
  // Haversine formula; one degree along a meridian comes to 111195 metres.
  constexpr double kRadius = 6371008.8;
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double p1 = lat1 * kRad;
  const double p2 = lat2 * kRad;
  const double dp = (lat2 - lat1) * kRad;
  const double dl = (lon2 - lon1) * kRad;
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can lift a slightly above 1 for opposite points of the globe, and the root of a
  // negative number would be NaN, hence the floor at 0.
  const double c = 2 * std::atan2(std::sqrt(a), std::sqrt(std::fmax(0.0, 1 - a)));
  return std::llround(kRadius * c);
}

std::optional<double> parseDegrees(std::string_view text, double limit) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  if (text.empty() || text.size() > 40) return std::nullopt;
  // from_chars takes a leading "-" but not a "+".
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "22.6x" is refused. from_chars also reads "inf" and "nan",
  // which the next test turns away.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

std::optional<LatLon> parsePosition(std::string_view text) {
  // The latitude may itself start with "+" or "-"; split at the first separator after it.
  std::size_t sep = std::string_view::npos;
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
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", degrees);
  return buf;
}

std::string formatPosition(double lat, double lon) {
  return formatDegrees(lat) + "+" + formatDegrees(lon);
}

}  // namespace qinghe::server
