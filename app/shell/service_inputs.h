#pragma once

#include <optional>
#include <string>

#include "app/state/myapp.h"
#include "services/endpoints.h"
#include "services/geocoding.h"
#include "services/gps.h"
#include "services/records.h"
#include "services/service_config.h"

// What the services are handed, made from the app state.
namespace qinghe::app {

// The endpoint addresses, device id and network options of myapp.
services::ServiceConfig serviceConfigOf(const Myapp& myapp);

// `location`, the position and `selectType` of myapp.
services::NearbyQuery nearbyQueryOf(const Myapp& myapp, std::optional<services::Sort> sort = {});

// name, with the position of myapp.
services::SearchQuery searchQueryOf(const Myapp& myapp, std::string name);

// The position and place names of myapp, where the location service starts from.
services::PlaceState placeStateOf(const Myapp& myapp);

// Stores place's position and names in myapp.
void applyPlaceState(const services::PlaceState& place, Myapp& myapp);

// The location service's place kept in `latitude`, `longitude`, `location`, `county`, `towns`
// and `address` of myapp, which outlives it.
class MyappPlace final : public services::PlaceStore {
 public:
  explicit MyappPlace(Myapp& myapp) : myapp_(myapp) {}
  services::PlaceState place() const override { return placeStateOf(myapp_); }
  void setPlace(const services::PlaceState& place) override { applyPlaceState(place, myapp_); }

 private:
  Myapp& myapp_;
};

// Stores the counts as `activityCount`, `mealCount`, `favoCount`, `videoCount`, `addCount`.
void applyCounts(const services::Counts& counts, Myapp& myapp);

}  // namespace qinghe::app
