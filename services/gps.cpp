/*
 * Follows the platform's position and keeps myapp up to date with it. Each good event stores the
 * coordinates at once and sends a reverse-geocoding request, whose answer later fills the names in
 * myapp and records in names_ which of them are current. placeText relies on those flags to leave
 * out names from earlier positions.
 */
#include "services/gps.h"
#include "services/decimal_text.h"

#include <cmath>

#include <utility>

namespace qinghe::services {

GPS::GPS(app::Myapp& myapp, engine::HttpClient& http, engine::LocationSource& source,
         engine::Hardware hardware, GeocoderSettings geocoder)
    : myapp_(myapp),
      http_(http),
      source_(source),
      hardware_(hardware),
      geocoder_(std::move(geocoder)) {}

GPS::~GPS() {
  // Stops the source only if this object started it; in a simulator started_ stays false.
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
  // An error event leaves the last good position and its names in place.
  if (event.isError()) return;
  myapp_.latitude = event.latitude;
  myapp_.longitude = event.longitude;
  find_ = true;
  // Bound to this service: an answer after it has gone is dropped.
  http_.request(
      reverseGeocodeRequest(geocoder_, event.latitude, event.longitude),
      [this](const engine::HttpResponse& r) {
        const auto names = r.isError ? std::nullopt : applyReverseGeocode(r.body, myapp_);
        // A failed or unreadable answer clears the flags, though myapp still holds the old names.
        names_ = names.value_or(PlaceNames{});
      },
      lifetime_.token());
}

std::string GPS::placeText() const {
  if (!find_) return {};
  std::string place;
  if (names_.county) place += myapp_.county;
  if (names_.towns) place += myapp_.towns;
  if (names_.address) place += myapp_.address;
  if (!place.empty()) return place;
  // Four decimals: 25.03312 becomes 250331.2, rounds to 250331 and gives 25.0331.
  const auto rounded = [](double degrees) { return decimalText(std::round(degrees * 1e4) / 1e4); };
  return rounded(myapp_.latitude) + ", " + rounded(myapp_.longitude);
}

}  // namespace qinghe::services
