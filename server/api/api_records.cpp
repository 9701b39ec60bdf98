/*
 * Turns storage rows into the JSON records that answers carry; it only reads the structs passed in
 * and never asks the storage itself. The detail record starts out as a summary record and then
 * replaces or adds fields, so a change to the summary shows in both. The proposer's device id
 * leaves here only as the number creatorNumber derives from it.
 */
#include "server/api/api_records.h"

#include "server/api/api.h"
#include "server/crypto/crypto.h"
#include "server/geo/geo.h"
#include "server/stores/taiwan_time.h"

namespace qinghe::server {

// Hashing gives a device the same number on each call, so nothing has to be stored to keep it
// stable.
std::string creatorNumber(const std::string& device) {
  if (device.empty()) return "";
  const auto digest = sha256(device);
  std::uint64_t v = 0;
  // The first 8 digest bytes, read as one big-endian number.
  for (int i = 0; i < 8; ++i)
    v = (v << 8) | digest[static_cast<std::size_t>(i)];
  // The remainder is at most 9 * 10^18 - 1, so the sum ends at 9999999999999999999: still 19
  // digits and within 64 bits. A `v` of 5 gives 1000000000000000005.
  constexpr std::uint64_t kLowest = 1000000000000000000ULL;  // the smallest 19-digit number
  return std::to_string(kLowest + v % (9 * kLowest));
}

// storePageJson writes this same record by hand, so a key or value changed here must change there
// too.
nlohmann::json summaryRecord(const StoreRow& row) {
  const Store& s = row.store;
  nlohmann::json videos = nlohmann::json::array();
  for (const auto& id : s.videoIds)
    videos.push_back({{"key", id}});
  return {
      {"_key", s.key},
      {"name", s.name},
      {"type", s.types},
      {"phone", s.phone},
      {"address", s.address},
      {"county", s.county},
      {"area", s.town},
      {"distance", row.distance},
      {"closed2", row.closedDevices},
      {"score", roundedScore(row.ratingSum, row.ratingCount)},
      {"scoresum", row.ratingCount},
      {"q", formatPosition(s.lat, s.lon)},
      {"item", ""},
      {"mname", videos},
      {"createdby", creatorNumber(s.createdBy)},
      {"createdat", taiwanTime(s.createdAt)},
  };
}

nlohmann::json detailRecord(const StoreDetail& detail) {
  nlohmann::json j = summaryRecord(detail.row);
  const Store& s = detail.row.store;
  j["banking_hours"] = s.openingHours;
  j["holiday"] = s.restDays;
  j["url"] = s.url;
  j["directions"] = s.directions;
  j["iscard"] = s.cardsAccepted ? "是" : "否";
  // Replaces the summary's rounded score with the asking device's own stars; `scoresum` stays the
  // store's rating count.
  j["score"] = detail.deviceStars;
  j["check"] = nlohmann::json::array();
  if (detail.deviceFavourite) j["check"].push_back({{"type", "meal"}, {"to", s.key}});
  j["closed"] = nlohmann::json::array();
  for (const auto& r : detail.reports)
    j["closed"].push_back({{"types", r.kind}, {"number", r.count}});
  j["state"] = toText(s.state);
  return j;
}

nlohmann::json activityRecord(const Activity& a) {
  return {{"name", a.name},       {"image", a.image},       {"startdate", a.startDate},
          {"enddate", a.endDate}, {"datatime", a.dateTime}, {"address", a.address},
          {"url", a.url},         {"phone", a.phone}};
}

nlohmann::json videoRecord(const Video& v) {
  nlohmann::json stores = nlohmann::json::array();
  for (const auto& s : v.stores)
    stores.push_back({{"_key", s.key}, {"name", s.name}});
  return {{"videoId", v.id},
          {"title", v.title},
          {"teacher", v.presenter},
          {"duration", v.duration},
          {"tagname", v.tags},
          {"category", v.category},
          {"publishedAt", v.publishedAt},
          {"description", v.description},
          {"viewCount", v.viewCount},
          {"mname", stores}};
}

}  // namespace qinghe::server
