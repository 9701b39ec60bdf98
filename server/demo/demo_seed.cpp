/*
 * Turns the demo data into seed data for the storage, copying from an input that is only read.
 * Stores are built first, because their keys tie ratings and reports to them and because videos
 * refer to stores by position in the same list. The videos then add their ids to the stores
 * already built, and activities take their ids from their own position. The order of the demo
 * lists therefore decides keys, ids and creation times.
 */
#include "server/demo/demo_seed.h"

#include <algorithm>
#include <cstdio>

namespace qinghe::server {
namespace {

// 2016-01-01 00:00:00 in Taiwan time.
constexpr std::int64_t kDemoCreatedAt = 1451577600;

std::string demoKey(std::size_t index) {
  std::string digits = std::to_string(index + 1);
  // Without the length test, 4 - digits.size() would wrap round for five digits or more. Index 0
  // gives "demo0001" and index 9999 gives "demo10000".
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "demo" + digits;
}

}  // namespace

SeedData seedFromDemo(const demo::DemoData& data) {
  SeedData seed;
  for (const auto& a : data.areas)
    seed.areas.push_back({a.county, a.towns});
  seed.restaurantTypes = data.restaurantTypes;
  for (std::size_t i = 0; i < data.stores.size(); ++i) {
    const auto& d = data.stores[i];
    Store s;
    s.key = demoKey(i);
    s.name = d.name;
    s.types = d.types;
    s.phone = d.phone;
    s.address = d.address;
    s.county = d.county;
    s.town = d.town;
    s.lat = d.latitude;
    s.lon = d.longitude;
    s.openingHours = d.openingHours;
    s.restDays = d.restDays;
    s.url = d.url;
    s.directions = d.directions;
    s.cardsAccepted = d.cardsAccepted;
    // One hour apart in list order, so no two stores share a creation time: the third store gets
    // the base plus 7200 seconds.
    s.createdAt = kDemoCreatedAt + static_cast<std::int64_t>(i) * 3600;
    s.state = StoreState::Listed;
    s.videoIds = d.videoIds;
    for (const auto& r : d.ratings)
      seed.ratings.push_back({s.key, r.device, r.stars});
    for (const auto& r : d.reports) {
      Report report;
      report.storeKey = s.key;
      report.device = r.device;
      report.kind = r.kind;
      report.remark = r.remark;
      report.time = kDemoCreatedAt;
      seed.reports.push_back(std::move(report));
    }
    // Moved only now, since the ratings and reports above still read s.key.
    seed.stores.push_back(std::move(s));
  }
  for (const auto& v : data.videos) {
    for (std::size_t index : v.storeIndexes) {
      // An index past the last store is skipped, not an error. The find below keeps an id from
      // entering twice when the store's own list already has it or the video names the store
      // twice.
      if (index >= seed.stores.size()) continue;
      auto& ids = seed.stores[index].videoIds;
      if (std::find(ids.begin(), ids.end(), v.id) == ids.end()) ids.push_back(v.id);
    }
    Video video;
    video.id = v.id;
    video.title = v.title;
    video.presenter = v.presenter;
    video.duration = v.duration;
    video.tags = v.tags;
    video.category = v.category;
    video.publishedAt = v.publishedAt;
    video.description = v.description;
    video.viewCount = v.viewCount;
    seed.videos.push_back(std::move(video));
  }
  for (std::size_t i = 0; i < data.activities.size(); ++i) {
    const auto& a = data.activities[i];
    seed.activities.push_back({static_cast<std::int64_t>(i + 1), a.name, a.image, a.startDate,
                               a.endDate, a.dateTime, a.address, a.url, a.phone});
  }
  return seed;
}

}  // namespace qinghe::server
