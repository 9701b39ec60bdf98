#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/area.h"
#include "services/json_read.h"

// The records the backend sends inside its answers, read tolerantly: a missing or
// mistyped field takes its fallback and parsing never throws. Each record keeps the JSON
// it was read from in `raw`, for fields that are not typed here.
namespace qinghe::services {

// What a number from the backend can mean: counts of records, reports or ratings lie in
// 0..kMaxCount, distances in 0..kMaxDistanceMetres (half the Earth's circumference: no two
// places lie farther apart), scores in 0..5. Numbers outside are clamped to the nearest end
// as they are read.
inline constexpr std::int64_t kMaxCount = 1'000'000;
inline constexpr double kMaxDistanceMetres = 20'038'000;
inline constexpr double kMaxScore = 5;

// A count read from a number: its fraction dropped, clamped to 0..kMaxCount.
std::int64_t clampedCount(double number);

// One store of a store list.
struct StoreSummary {
  std::string key;  // `_key`
  std::string name;
  // Absent: empty.
  std::vector<std::string> type;
  std::string phone;
  std::string address;
  // Metres from the position sent with the request; a numeric text is read as its number;
  // absent: 0.
  double distance = 0;
  // Closure reports; absent: 0.
  std::int64_t closed2 = 0;
  // The average rating, 0 to 5.
  double score = 0;
  // The number of ratings.
  double scoresum = 0;
  // Latitude + "+" + longitude.
  std::string q;
  // "year-month-day hour:minute:second", as sent; shown by the user-added list.
  std::string createdat;
  json::Json raw;
};

// A store proposed by a user and awaiting review: a store summary whose `createdat` the
// user-added list shows.
using UserAddedStore = StoreSummary;

StoreSummary parseStoreSummary(const json::Json& record);

// How often one report kind has been sent for a store.
struct ReportCount {
  // Report kind 1 to 3; a numeric text is read as its number.
  std::int64_t types = 0;
  // 0 to kMaxCount.
  std::int64_t number = 0;

  friend bool operator==(const ReportCount&, const ReportCount&) = default;
};

// One store in full, as the store detail page reads it.
struct StoreDetail {
  std::string name;
  std::vector<std::string> type;
  std::string banking_hours;
  std::string phone;
  std::string address;
  std::string holiday;
  std::string url;
  std::string directions;
  // Absent stays absent: cards are taken unless it is absent, "" or "否".
  std::optional<std::string> iscard;
  // 0 (not yet rated) to 5: the nearest whole number in that range to what was sent.
  int score = 0;
  std::string q;
  // YouTube ids of the related videos: the `key` of each `mname` entry.
  std::vector<std::string> mname;
  std::vector<ReportCount> closed;
  // The store is one of this device's favourites: `check` has a first element.
  bool isFavourite = false;
  // Optional texts the server computes at request time; absent when it sends none or not text.
  std::optional<std::string> open_now;     // "open", "closed" or "unknown"
  std::optional<std::string> next_change;  // Taiwan time "YYYY-MM-DD HH:MM"
  std::optional<std::string> checked_at;   // Taiwan date "YYYY-MM-DD" of the operator's check
  json::Json raw;

  bool takesCards() const;
  // Reports of every kind.
  std::int64_t reportTotal() const;
  // Reports of one kind (1 to 3).
  std::int64_t reportCount(std::int64_t kind) const;
};

StoreDetail parseStoreDetail(const json::Json& record);

// One activity or event.
struct Activity {
  std::string name;
  // File name of the picture on the backend.
  std::string image;
  std::string startdate;
  std::string enddate;
  std::string datatime;
  std::string address;
  std::string url;
  std::string phone;
  json::Json raw;

  // The local picture file: "v" + `image`.
  std::string pictureFileName() const { return "v" + image; }
};

Activity parseActivity(const json::Json& record);

// One video of the video channel.
struct Video {
  std::string videoId;
  std::string title;
  std::string teacher;
  // ISO-8601 duration in YouTube's form ("PT1H2M3S").
  std::string duration;
  // Absent: empty.
  std::vector<std::string> tagname;
  // Keys of the stores the video belongs to: the `_key` of each `mname` entry.
  std::vector<std::string> mname;
  json::Json raw;

  // The local thumbnail file: "v" + `videoId`.
  std::string thumbnailFileName() const { return "v" + videoId; }
};

Video parseVideo(const json::Json& record);

// One county and its towns. Entries of `area` that are not texts are skipped.
app::Area parseArea(const json::Json& record);

// The side menu's counts, 0 to kMaxCount each.
struct Counts {
  std::int64_t activitysum = 0;
  std::int64_t mealsum = 0;
  std::int64_t famealsum = 0;
  std::int64_t videosum = 0;
  std::int64_t addmealsum = 0;

  friend bool operator==(const Counts&, const Counts&) = default;
};

Counts parseCounts(const json::Json& answer);

}  // namespace qinghe::services
