#pragma once

// The records the storages read and write.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "server/base/result.h"
#include "server/stores/areas.h"
#include "server/stores/store.h"

namespace qinghe::server {

enum class StoreOrder { Distance, RatingThenDistance, Name };

// The keyset of the last record of the previous page.
struct StoreKeyset {
  std::int64_t score = 0;
  std::int64_t distance = 0;
  std::string name;
  std::string key;
};

struct StoreQuery {
  std::optional<std::string> county;
  std::optional<std::string> town;
  std::vector<std::string> types;             // empty: every type
  std::optional<std::string> foldedNamePart;  // folded text the folded name must contain
  double originLat = 0;
  double originLon = 0;
  StoreOrder order = StoreOrder::Distance;
  std::optional<StoreKeyset> after;
  int limit = 10;
};

template <typename T>
struct Page {
  std::vector<T> rows;
  std::int64_t total = 0;
  bool more = false;  // records follow the last row
};

// Cuts rows read with one more than `limit` down to `limit`, noting that more follow.
template <typename T>
void trimToLimit(Page<T>& page, int limit) {
  if (static_cast<int>(page.rows.size()) > limit) {
    page.rows.resize(static_cast<std::size_t>(limit));
    page.more = true;
  }
}

struct TimeKeyset {
  std::int64_t time = 0;
  std::string key;
};

struct ReportKindCount {
  int kind = 0;
  std::int64_t count = 0;
};

struct StoreDetail {
  StoreRow row;
  int deviceStars = 0;  // this device's rating, 0 when none
  bool deviceFavourite = false;
  std::vector<ReportKindCount> reports;  // kinds with at least one report, in kind order
  // Unix seconds of the latest operator approval, correction, confirmation or reopening.
  std::optional<std::int64_t> checkedAt;
};

struct Counts {
  std::int64_t activities = 0;
  std::int64_t listedStores = 0;
  std::int64_t favourites = 0;
  std::int64_t videos = 0;
  std::int64_t proposals = 0;
};

struct Activity {
  std::int64_t id = 0;
  std::string name;
  std::string image;
  std::string startDate;
  std::string endDate;
  std::string dateTime;
  std::string address;
  std::string url;
  std::string phone;
};

struct ActivityKeyset {
  std::string startDate;
  std::int64_t id = 0;
};

struct VideoStore {
  std::string key;
  std::string name;
};

struct Video {
  std::string id;
  std::string title;
  std::string presenter;
  std::string duration;
  std::vector<std::string> tags;
  std::string category;
  std::string publishedAt;
  std::string description;
  std::int64_t viewCount = 0;
  std::vector<VideoStore> stores;  // linked stores (on write only `key` is read)
};

struct VideoKeyset {
  std::string publishedAt;
  std::string id;
};

struct VideoQuery {
  std::optional<std::string> category;    // videos of this category
  std::optional<std::string> foldedText;  // else: folded title, presenter or tags contain it
  std::optional<VideoKeyset> after;
  int limit = 10;
};

struct Report {
  std::string storeKey;
  std::string storeName;
  std::string device;
  int kind = 0;
  std::string remark;
  std::int64_t time = 0;
};

// Everything a first start or `seed-demo` loads.
struct SeedData {
  std::vector<Area> areas;
  std::vector<std::string> restaurantTypes;
  std::vector<Store> stores;
  struct Rating {
    std::string storeKey, device;
    int stars = 0;
  };
  std::vector<Rating> ratings;
  std::vector<Report> reports;
  std::vector<Activity> activities;
  std::vector<Video> videos;
  // Settings (name -> text) written where the database has none of that name.
  std::vector<std::pair<std::string, std::string>> defaultSettings;
};

// The setting that holds the Android version code /v1/version answers.
inline constexpr const char* kAndroidVersionSetting = "android_version";

// Thrown by storage on a failure of the database itself (not on a refused request).
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qinghe::server
