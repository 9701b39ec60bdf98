/*
 * Builds geocoding requests for both directions and reads their answers. Both request builders
 * share one path: base address, query, then the key. Reverse answers are merged into a PlaceState
 * the caller owns, and the returned flags tell which names are fresh, since county, towns and
 * location keep their old values when the answer gives none. Forward answers yield a position only
 * when complete, and geocodeAddress ties that request and its parsing to a handler call.
 */
#include "services/geocoding.h"

#include "app/state/text_code.h"
#include "qinghe/settings.h"
#include "services/decimal_text.h"
#include "services/envelopes.h"
#include "services/json_read.h"

namespace qinghe::services {

namespace {

// Hosts "h" and "h/" both give "h/maps/api/geocode/json?"; an empty host gets no leading slash.
std::string geocodeBase(const GeocoderSettings& settings) {
  std::string url = settings.host;
  if (!url.empty() && url.back() != '/') url += '/';
  return url + "maps/api/geocode/json?";
}

std::string withKey(std::string url, const GeocoderSettings& settings) {
  if (!settings.key.empty()) url += "&key=" + app::textCode::encodeQueryValue(settings.key);
  return url;
}

engine::HttpRequest plainGet(std::string url) {
  engine::HttpRequest r;
  r.method = engine::HttpMethod::Get;
  r.url = std::move(url);
  r.maxBodyBytes = kMaxAnswerBytes;
  return r;
}

}  // namespace

// The values follow the member order of GeocoderSettings, host and then key.
GeocoderSettings GeocoderSettings::fromBuild() {
  return GeocoderSettings{settings::kGeocoderHost, settings::kGeocoderKey};
}

engine::HttpRequest reverseGeocodeRequest(const GeocoderSettings& settings, double latitude,
                                          double longitude) {
  return plainGet(withKey(geocodeBase(settings) + "latlng=" + decimalText(latitude) + "," +
                              decimalText(longitude) + "&language=zh_TW&sensor=true",
                          settings));
}

engine::HttpRequest forwardGeocodeRequest(const GeocoderSettings& settings,
                                          std::string_view address) {
  return plainGet(withKey(geocodeBase(settings) + "address=" + app::textCode::urlencode(address) +
                              "&language=zh_TW&sensor=false",
                          settings));
}

std::optional<PlaceNames> applyReverseGeocode(std::string_view body, PlaceState& place) {
  const auto answer = json::parseObject(body);
  if (!answer) return std::nullopt;
  // Emptied even when there turn out to be no results, since the address is built up piece by
  // piece below.
  place.address.clear();
  PlaceNames names;
  const auto results = json::objectsAt(*answer, "results");
  if (results.empty()) return names;
  for (const json::Json* component : json::objectsAt(*results.front(), "address_components")) {
    const json::Json* name = json::member(*component, "long_name");
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
    const std::string& longName = name->get_ref<const std::string&>();
    const json::Json* types = json::member(*component, "types");
    // The first type of a component alone decides its use: one with the types "political", "route"
    // is passed over.
    if (!types || !types->is_array() || types->empty() || !(*types)[0].is_string()) continue;
    const std::string& type = (*types)[0].get_ref<const std::string&>();
    if (type == "administrative_area_level_3") {
      // location takes the last match of the walk: a level 3 "B" followed by a level 1 "A" leaves
      // towns "B", county "A" and location "A".
      place.location = place.towns = longName;
      names.towns = true;
    } else if (type == "administrative_area_level_1" || type == "administrative_area_level_2") {
      place.location = place.county = longName;
      names.county = true;
    } else if (type == "administrative_area_level_4" || type == "route") {
      // Each part goes in front, so number "12", then route "R", then level 4 "V" give "VR12號".
      place.address = longName + place.address;
    } else if (type == "street_number") {
      // This replaces what was gathered so far, so the number has to come before the route.
      place.address = longName + "號";
    }
  }
  names.address = !place.address.empty();
  return names;
}

std::optional<Position> parseForwardGeocode(std::string_view body) {
  const auto answer = json::parseObject(body);
  if (!answer || json::textAt(*answer, "status") != "OK") return std::nullopt;
  const auto results = json::objectsAt(*answer, "results");
  if (results.empty()) return std::nullopt;
  const json::Json* geometry = json::member(*results.front(), "geometry");
  const json::Json* location = geometry ? json::member(*geometry, "location") : nullptr;
  if (!location) return std::nullopt;
  const json::Json* lat = json::member(*location, "lat");
  const json::Json* lng = json::member(*location, "lng");
  const auto latitude = lat ? json::number(*lat) : std::nullopt;
  const auto longitude = lng ? json::number(*lng) : std::nullopt;
  // Both numbers are needed; one alone yields nothing.
  if (!latitude || !longitude) return std::nullopt;
  return Position{*latitude, *longitude};
}

engine::RequestId geocodeAddress(engine::HttpClient& http, const GeocoderSettings& settings,
                                 std::string_view address, engine::Token owner,
                                 std::function<void(Result<Position>)> handler) {
  return http.request(
      forwardGeocodeRequest(settings, address),
      [handler = std::move(handler)](const engine::HttpResponse& r) {
        // An empty handler is allowed, and the answer is then dropped.
        if (!handler) return;
        if (!r.isError) {
          if (auto position = parseForwardGeocode(r.body)) {
            handler(*position);
            return;
          }
        }
        handler(failureOf(r));
      },
      owner);
}

}  // namespace qinghe::services
