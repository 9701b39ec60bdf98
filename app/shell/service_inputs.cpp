/*
 * Translates between the app state and the types the services use. One direction builds the
 * service configuration, the queries and the starting place from Myapp; the other writes a place
 * or a set of counts back into it. The functions keep no state of their own, so a result reflects
 * Myapp as it was at the call.
 */
#include "app/shell/service_inputs.h"

#include <utility>

namespace qinghe::app {

namespace {

// The number is taken over without conversion, so the option's timeout has to be in milliseconds
// already.
engine::TimeMs timeoutOf(const NetworkOptions& options) {
  return static_cast<engine::TimeMs>(options.timeout.count());
}

}  // namespace

services::ServiceConfig serviceConfigOf(const Myapp& myapp) {
  services::ServiceConfig c;
  services::BackendEndpoints& b = c.backend;
  b.version = myapp.SER_CHECK_VERSION_URL;
  b.login = myapp.LOGIN_URL;
  b.typeList = myapp.TYPE_LIST_URL;
  b.city = myapp.CITY_URL;
  b.nearbyStores = myapp.AREA_DIS_URL;
  b.areaStores = myapp.AREA_URL;
  b.searchStores = myapp.SER_ALL_URL;
  b.storeDetail = myapp.STORE_DETAIL_URL;
  b.favouriteList = myapp.FAVO_LIST_URL;
  b.addFavourite = myapp.ADD_FAVO_URL;
  b.removeFavourite = myapp.DEL_FAVO_URL;
  b.score = myapp.SCORE_URL;
  b.report = myapp.REPORT_URL;
  b.addStore = myapp.ADD_STORE_URL;
  b.userAddedList = myapp.USER_ADD_LIST_URL;
  b.activityList = myapp.ACTIVITY_LIST_URL;
  b.activityImage = myapp.ACTIVITY_IMG_URL;
  b.videoSearch = myapp.VIDEO_SEARCH_URL;
  b.count = myapp.COUNT_URL;
  // Both transfer addresses are formed by plain joining with no slash added, so PRE_URL has to end
  // with its own separator.
  b.transferNew = myapp.PRE_URL + "user/transfer/new";
  b.transferUse = myapp.PRE_URL + "user/transfer/use";
  c.youtube = {myapp.VD_URL, myapp.VDP_URL, myapp.VDP_Suffix_URL};
  c.deviceId = myapp.deviceID;
  c.requestTimeoutMs = timeoutOf(myapp.reParams);
  c.postHeaders.assign(myapp.headers.begin(), myapp.headers.end());
  c.downloadTimeoutMs = timeoutOf(myapp.downParams);
  // Progress reports are switched on by Progress::Download alone; other values leave them off.
  c.downloadProgress = myapp.downParams.progress == Progress::Download
                           ? engine::ProgressReports::On
                           : engine::ProgressReports::Off;
  return c;
}

services::NearbyQuery nearbyQueryOf(const Myapp& myapp, std::optional<services::Sort> sort) {
  return services::NearbyQuery{myapp.location, myapp.latitude, myapp.longitude, myapp.selectType,
                               sort};
}

services::SearchQuery searchQueryOf(const Myapp& myapp, std::string name) {
  return services::SearchQuery{std::move(name), myapp.latitude, myapp.longitude};
}

// The values are matched by position, so their order has to follow PlaceState. applyPlaceState
// writes the same six fields back, and a field added to one belongs in the other too.
services::PlaceState placeStateOf(const Myapp& myapp) {
  return services::PlaceState{myapp.latitude, myapp.longitude, myapp.location,
                              myapp.county,   myapp.towns,     myapp.address};
}

void applyPlaceState(const services::PlaceState& place, Myapp& myapp) {
  myapp.latitude = place.latitude;
  myapp.longitude = place.longitude;
  myapp.location = place.location;
  myapp.county = place.county;
  myapp.towns = place.towns;
  myapp.address = place.address;
}

void applyCounts(const services::Counts& counts, Myapp& myapp) {
  // Clamps while the value is still wide and narrows to int only afterwards; narrowing first could
  // turn a large count into an unrelated number.
  const auto count = [](std::int64_t n) {
    return static_cast<int>(services::clampedCount(static_cast<double>(n)));
  };
  myapp.activityCount = count(counts.activitysum);
  myapp.mealCount = count(counts.mealsum);
  myapp.favoCount = count(counts.famealsum);
  myapp.videoCount = count(counts.videosum);
  myapp.addCount = count(counts.addmealsum);
}

}  // namespace qinghe::app
