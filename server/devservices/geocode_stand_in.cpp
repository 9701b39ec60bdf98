/*
 * Answers geocoding requests in Google's JSON format from the town table, without any network
 * access. A position goes through reverse, which finds the nearest town and invents a street
 * address; a text goes through forward, which looks for county and town names and invents a point
 * near the town. Both derive the invented part from a hash of the input, so equal requests get
 * equal answers. Replies of every kind are built by answer, which also sets the HTTP status.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "server/demo/taiwan_towns.h"
#include "server/devservices/stand_ins.h"

namespace qinghe::server::devservices {
namespace {

using nlohmann::json;

// A position further than this from every town centre is at sea or abroad.
constexpr double kMaxTownDistanceMetres = 25000;

constexpr std::array<std::string_view, 6> kSpecialMunicipalities = {"台北市", "新北市", "桃園市",
                                                                    "台中市", "台南市", "高雄市"};

constexpr std::array<std::string_view, 12> kDemoRoads = {"示範路", "青禾路", "蔬食街", "中正路",
                                                         "中山路", "民生路", "自由路", "和平路",
                                                         "博愛路", "建國路", "光復路", "成功路"};

// Special municipalities are reported as level 1 and the other counties as level 2, so a client
// has to look for both types to find the county.
std::string countyLevel(std::string_view county) {
  const bool special = std::find(kSpecialMunicipalities.begin(), kSpecialMunicipalities.end(),
                                 county) != kSpecialMunicipalities.end();
  return special ? "administrative_area_level_1" : "administrative_area_level_2";
}

json component(std::string_view longName, std::string_view type, bool political) {
  json types = json::array({std::string(type)});
  if (political) types.push_back("political");
  return {{"long_name", std::string(longName)},
          {"short_name", std::string(longName)},
          {"types", std::move(types)}};
}

// Components from the most specific to the most general, as Google lists them.
json components(std::string_view route, std::string_view number, std::string_view town,
                std::string_view county) {
  // Empty parts are left out, so the same function serves a street, a town or a whole county; the
  // county and the country are always present.
  json list = json::array();
  if (!number.empty()) list.push_back(component(number, "street_number", false));
  if (!route.empty()) list.push_back(component(route, "route", false));
  if (!town.empty()) list.push_back(component(town, "administrative_area_level_3", true));
  list.push_back(component(county, countyLevel(county), true));
  list.push_back(json{{"long_name", "台灣"},
                      {"short_name", "TW"},
                      {"types", json::array({"country", "political"})}});
  return list;
}

json result(json addressComponents, std::string formatted, double lat, double lng,
            std::string_view resultType, std::string_view locationType) {
  return {
      {"address_components", std::move(addressComponents)},
      {"formatted_address", std::move(formatted)},
      {"geometry",
       {{"location", {{"lat", lat}, {"lng", lng}}}, {"location_type", std::string(locationType)}}},
      {"place_id", "demo-place"},
      {"types", json::array({std::string(resultType), "political"})}};
}

DevResponse answer(int status, std::string_view statusText, json results,
                   std::string_view errorMessage = {}) {
  json body = {{"results", std::move(results)}, {"status", std::string(statusText)}};
  // The field appears only when there is a message, so successful and empty replies go without it.
  if (!errorMessage.empty()) body["error_message"] = std::string(errorMessage);
  // Street text comes from the request; invalid UTF-8 in it is replaced, not thrown on.
  return jsonResponse(status, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

DevResponse invalid(std::string_view message) {
  return answer(400, "INVALID_REQUEST", json::array(), message);
}

DevResponse zeroResults() {
  return answer(200, "ZERO_RESULTS", json::array());
}

// The whole text must be one finite number. from_chars takes neither spaces nor a leading plus, so
// these are removed first; it does take "inf" and "nan", which isfinite rejects, and the end check
// refuses "22.6abc".
std::optional<double> parseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Spreads the input over all bits. Callers take small remainders from the low bits, and the last
// shift brings the better mixed high bits down there.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return x;
}

// Splits at the first comma; a second one stays in the longitude text and makes it fail to parse.
DevResponse reverse(std::string_view latlng) {
  const std::size_t comma = latlng.find(',');
  if (comma == std::string_view::npos) return invalid("latlng must be LAT,LNG");
  const auto lat = parseNumber(latlng.substr(0, comma));
  const auto lng = parseNumber(latlng.substr(comma + 1));
  if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180) {
    return invalid("latlng must be LAT,LNG in degrees");
  }
  const demo::TownCentre* town = demo::nearestTown(*lat, *lng, kMaxTownDistanceMetres);
  if (town == nullptr) return zeroResults();

  // A demo street address that stays the same for positions within about ten metres.
  const auto cellLat = static_cast<std::int64_t>(std::llround(*lat * 1e4));
  // Rounding to 0.0001 degree forms the cell: 22.666634, 120.304028 becomes 226666 and 1203040,
  // and each position that rounds to this pair gets the same road and number.
  const auto cellLng = static_cast<std::int64_t>(std::llround(*lng * 1e4));
  const std::uint64_t h =
      mix(static_cast<std::uint64_t>(cellLat) * 1000003u ^ static_cast<std::uint64_t>(cellLng));
  const std::string route(kDemoRoads[h % kDemoRoads.size()]);
  // Uses other bits than the road does, so the two vary separately; the result lies between 1 and
  // 300.
  const std::string number = std::to_string(1 + (h >> 8) % 300);
  std::string formatted =
      "台灣" + std::string(town->county) + std::string(town->town) + route + number + "號";
  json results = json::array();
  // The location is the position asked for, not the town centre.
  results.push_back(result(components(route, number, town->town, town->county),
                           std::move(formatted), *lat, *lng, "street_address", "ROOFTOP"));
  return answer(200, "OK", std::move(results));
}

// The town table is spelled with 台, so 臺北市 would not be found without this. Only this one
// character is folded.
std::string foldVariants(std::string text) {
  static constexpr std::string_view kFrom = "臺";
  static constexpr std::string_view kTo = "台";
  for (std::size_t at = text.find(kFrom); at != std::string::npos; at = text.find(kFrom, at)) {
    text.replace(at, kFrom.size(), kTo);
    at += kTo.size();
  }
  return text;
}

// Route and house number from what follows the town: "中正路400號" -> ("中正路", "400").
std::pair<std::string, std::string> splitStreet(std::string_view rest) {
  // Takes the last 號 and the ASCII digits right before it; text after it is dropped, so
  // "中正路400號5樓" also gives 400. Without such digits the whole text is the route. Stepping back by
  // bytes works because no byte of a multi-byte UTF-8 character looks like a digit.
  const std::size_t mark = rest.rfind("號");
  if (mark == std::string_view::npos || mark == 0) return {std::string(rest), ""};
  std::size_t start = mark;
  while (start > 0 && rest[start - 1] >= '0' && rest[start - 1] <= '9')
    --start;
  if (start == mark) return {std::string(rest), ""};
  std::string route(rest.substr(0, start));
  while (!route.empty() && route.back() == ' ')
    route.pop_back();
  return {route, std::string(rest.substr(start, mark - start))};
}

// Traced with "台灣高雄市左營區中正路400號": the country is cut off, 高雄市 and then 左營區 are matched, and the
// rest is split into 中正路 and 400.
DevResponse forward(const std::string& rawAddress) {
  std::string address = foldVariants(rawAddress);
  const std::size_t taiwan = address.find("台灣");
  // Removed only at the very start. 臺灣 is covered too, since folding has already run.
  if (taiwan == 0) address.erase(0, std::string_view("台灣").size());
  const auto towns = demo::taiwanTowns();

  // The county named first in the text, then one of its towns named after it.
  const demo::TownCentre* match = nullptr;
  std::string_view county;
  std::size_t countyAt = std::string::npos;
  for (const demo::TownCentre& t : towns) {
    const std::size_t at = address.find(t.county);
    // npos is the largest value, so a county that is absent never passes this test.
    if (at < countyAt) {
      county = t.county;
      countyAt = at;
    }
  }
  const std::size_t countyEnd = county.empty() ? 0 : countyAt + county.size();
  std::size_t townEnd = std::string::npos;
  if (!county.empty()) {
    std::size_t best = std::string::npos;
    for (const demo::TownCentre& t : towns) {
      if (t.county != county) continue;
      // The search begins behind the county, so its own characters cannot count as a town. The
      // earliest town in the text wins, whatever the table order.
      const std::size_t at = address.find(t.town, countyEnd);
      if (at != std::string::npos && at < best) {
        best = at;
        match = &t;
        townEnd = at + t.town.size();
      }
    }
  } else {
    // Without a county, a town name that only one county has.
    for (const demo::TownCentre& t : towns) {
      const std::size_t at = address.find(t.town);
      if (at == std::string::npos) continue;
      // Here the first match in table order stands, and the remaining rows are checked only for
      // the same name. 中正區 alone is ambiguous, as both 台北市 and 基隆市 have one, and gives
      // ZERO_RESULTS.
      if (match != nullptr && match->town != t.town) continue;
      if (match != nullptr) return zeroResults();  // the same name in two counties
      match = &t;
      townEnd = at + t.town.size();
    }
    if (match != nullptr) county = match->county;
  }
  if (county.empty()) return zeroResults();

  json results = json::array();
  // A county without a recognised town is placed at the average of its town centres. n is at least
  // 1, because the county name was taken from this same table.
  if (match == nullptr) {
    double lat = 0, lng = 0;
    int n = 0;
    for (const demo::TownCentre& t : towns) {
      if (t.county != county) continue;
      lat += t.latitude;
      lng += t.longitude;
      ++n;
    }
    results.push_back(result(components("", "", "", county), "台灣" + std::string(county), lat / n,
                             lng / n, countyLevel(county), "APPROXIMATE"));
    return answer(200, "OK", std::move(results));
  }

  // townEnd is a byte offset set together with match, so it is valid whenever this line is
  // reached.
  const auto [route, number] = splitStreet(std::string_view(address).substr(townEnd));
  // Distinct streets of one town land at distinct points within about 500 metres of its centre.
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a, stable across platforms
  // The separator keeps route and number apart, so moving a digit from one to the other changes
  // the hashed text.
  for (const char c : route + "|" + number)
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  h = mix(h);
  // The remainder 0 to 1000 becomes -0.5 to 0.5 and then at most 0.0045 degree either way. A
  // remainder of 750 moves the point 0.00225 degree north, about 250 metres.
  const double lat = match->latitude + (static_cast<double>(h % 1001) / 1000.0 - 0.5) * 0.009;
  const double lng =
      match->longitude + (static_cast<double>((h >> 16) % 1001) / 1000.0 - 0.5) * 0.009;
  // Without a route the reply is typed as a town and marked approximate. Its point is still
  // shifted, by the fixed hash of the bare separator when there is no number either.
  const bool street = !route.empty();
  std::string formatted = "台灣" + std::string(county) + std::string(match->town) + route +
                          (number.empty() ? "" : number + "號");
  results.push_back(result(components(route, number, match->town, county), std::move(formatted),
                           std::round(lat * 1e7) / 1e7, std::round(lng * 1e7) / 1e7,
                           street ? "street_address" : "administrative_area_level_3",
                           street ? "RANGE_INTERPOLATED" : "APPROXIMATE"));
  return answer(200, "OK", std::move(results));
}

}  // namespace

// Exactly one of the two parameters must be given. An empty latlng needs no check here, since
// reverse refuses it for lacking a comma.
DevResponse answerGeocode(const QueryParameters& query) {
  const auto latlng = query.get("latlng");
  const auto address = query.get("address");
  if (latlng && address) return invalid("give either latlng or address, not both");
  if (latlng) return reverse(*latlng);
  if (address) {
    if (address->empty()) return invalid("address is empty");
    return forward(*address);
  }
  return invalid("missing the latlng or address parameter");
}

}  // namespace qinghe::server::devservices
