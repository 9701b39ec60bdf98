/*
 * Turns position events into a stored place and a text for showing. Each event without an error
 * first writes the coordinates to the store, then sends a reverse geocoding request, whose answer
 * arrives later and adds names to the same stored place. What the latest answer named is kept
 * beside the store, and the text for showing uses that to choose between names and coordinates.
 */
#include "services/gps.h"
#include "services/decimal_text.h"

#include <cmath>

#include <utility>

namespace qinghe::services {

GPS::GPS(PlaceStore& store, engine::HttpClient& http, engine::LocationSource& source,
         engine::Hardware hardware, GeocoderSettings geocoder)
    : store_(store),
      http_(http),
      source_(source),
      hardware_(hardware),
      geocoder_(std::move(geocoder)) {}

GPS::~GPS() {
  if (started_) source_.stop();
}

void GPS::start() {
  if (hardware_ == engine::Hardware::Simulator) return;
  // The source replaces its handler, so a second start still leaves one listener.
  source_.start([this](const engine::LocationEvent& event) { onLocation(event); },
                lifetime_.token());
  started_ = true;
}

void GPS::remove() {
  if (!started_) return;
  source_.stop();
  started_ = false;
}

void GPS::onLocation(const engine::LocationEvent& event) {
  if (event.isError()) return;
  PlaceState place = store_.place();
  place.latitude = event.latitude;
  place.longitude = event.longitude;
  store_.setPlace(place);
  find_ = true;
  // Bound to this service: an answer after it has gone is dropped.
  http_.request(
      reverseGeocodeRequest(geocoder_, event.latitude, event.longitude),
      [this](const engine::HttpResponse& r) {
        // Read again, because a later event may have moved the place since the request was sent;
        // writing back an older copy would undo that.
        PlaceState place = store_.place();
        const auto names = r.isError ? std::nullopt : applyReverseGeocode(r.body, place);
        if (names) store_.setPlace(place);
        names_ = names.value_or(PlaceNames{});
      },
      lifetime_.token());
}

std::string GPS::placeText() const {
  if (!find_) return {};
  const PlaceState known = store_.place();
  std::string place;
  if (names_.county) place += known.county;
  if (names_.towns) place += known.towns;
  if (names_.address) place += known.address;
  if (!place.empty()) return place;
  // 25.033964 becomes 250339.64, rounds to 250340 and gives 25.034.
  const auto rounded = [](double degrees) { return decimalText(std::round(degrees * 1e4) / 1e4); };
  return rounded(known.latitude) + ", " + rounded(known.longitude);
}

}  // namespace qinghe::services
