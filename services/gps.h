#pragma once

#include <string>

#include "engine/core/lifetime.h"
#include "engine/device/device_info.h"
#include "engine/device/location.h"
#include "engine/net/http_client.h"
#include "services/geocoding.h"

namespace qinghe::services {

// Where the location service keeps the place: read before each change and written after it,
// so a value set there by others is what the next change starts from. Event thread only.
class PlaceStore {
 public:
  virtual ~PlaceStore() = default;
  virtual PlaceState place() const = 0;
  virtual void setPlace(const PlaceState& place) = 0;
};

// The location service: stores each position the platform reports in its PlaceStore, marks
// that a position was found, and asks the reverse geocoder for the names of the place, which it
// stores in `location`, `county`, `towns` and `address`. Every
// event sends its own request; the last answer to arrive wins. Location events and answers are
// handled on the event thread; nothing runs after the GPS is destroyed.
class GPS {
 public:
  // store, http and source outlive the service.
  GPS(PlaceStore& store, engine::HttpClient& http, engine::LocationSource& source,
      engine::Hardware hardware, GeocoderSettings geocoder);
  ~GPS();
  GPS(const GPS&) = delete;
  GPS& operator=(const GPS&) = delete;

  // The service's `new`: starts listening on a device and does nothing in a simulator.
  // Starting again while listening keeps one listener, so each event is handled once.
  void start();
  // Stops listening. Geocoding answers still on their way are applied.
  void remove();
  // A position was found: false until the first event without an error, then true for
  // good, also after remove().
  bool find() const { return find_; }
  // The names in the store that the latest geocoding answer to arrive gave: none until an answer
  // has named the place, and none after one that failed. Names it did not give may be the
  // defaults or those of an earlier position, so they do not describe the position found.
  const PlaceNames& names() const { return names_; }
  // What is known of the place found, for showing: the county, town and street that the
  // geocoding gave, in that order, or the position's degrees (to about 10 m) when it named
  // nothing. Empty before a position was found.
  std::string placeText() const;
  bool listening() const { return source_.listening() && started_; }

 private:
  void onLocation(const engine::LocationEvent& event);

  PlaceStore& store_;
  engine::HttpClient& http_;
  engine::LocationSource& source_;
  engine::Hardware hardware_;
  GeocoderSettings geocoder_;
  bool find_ = false;
  bool started_ = false;
  PlaceNames names_;
  engine::Lifetime lifetime_;
};

}  // namespace qinghe::services
