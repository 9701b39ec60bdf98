#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/http_client.h"
#include "services/result.h"

// Google's geocoding service: reverse (position to names) for the location service,
// forward (address to position) for the add-store form.
namespace qinghe::services {

struct GeocoderSettings {
  // Base address of the service; "maps/api/geocode/json" is appended.
  std::string host;
  // Sent as `key` when not empty.
  std::string key;

  // The settings supplied with the build.
  static GeocoderSettings fromBuild();
};

struct Position {
  double latitude = 0;
  double longitude = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

// GET host + "maps/api/geocode/json?latlng=LAT,LON&language=zh_TW&sensor=true", the
// client's default time-out. Both directions take answers of up to kMaxAnswerBytes.
engine::HttpRequest reverseGeocodeRequest(const GeocoderSettings& settings, double latitude,
                                          double longitude);

// GET host + "maps/api/geocode/json?address=" + the `urlencode`d text +
// "&language=zh_TW&sensor=false", the client's default time-out.
engine::HttpRequest forwardGeocodeRequest(const GeocoderSettings& settings,
                                          std::string_view address);

// The position and the names of the place, as the location service keeps them.
struct PlaceState {
  double latitude = 0;
  double longitude = 0;
  std::string location;
  std::string county;
  std::string towns;
  std::string address;

  friend bool operator==(const PlaceState&, const PlaceState&) = default;
};

// Which names of a PlaceState one reverse-geocoding answer gave for its position.
struct PlaceNames {
  // `county` (and `location`), from a level 1 or level 2 component.
  bool county = false;
  // `towns` (and `location`), from a level 3 component.
  bool towns = false;
  // `address` is not empty.
  bool address = false;

  // `location` holds a name of this answer.
  bool location() const { return county || towns; }

  friend bool operator==(const PlaceNames&, const PlaceNames&) = default;
};

// Applies a reverse-geocoding answer to `location`, `county`, `towns` and `address`:
// `address` is emptied, then the components of the first result are walked in order.
// Returns the names the answer gave; nothing, changing nothing, when the body is not a JSON
// object.
std::optional<PlaceNames> applyReverseGeocode(std::string_view body, PlaceState& place);

// `lat` and `lng` of `geometry.location` of the first result when `status` is "OK".
std::optional<Position> parseForwardGeocode(std::string_view body);

// Sends the forward request; the handler gets the position, or the failure (failureOf) of a
// transfer that failed or an answer that resolves nothing. Bound to owner.
engine::RequestId geocodeAddress(engine::HttpClient& http, const GeocoderSettings& settings,
                                 std::string_view address, engine::Token owner,
                                 std::function<void(Result<Position>)> handler);

}  // namespace qinghe::services
