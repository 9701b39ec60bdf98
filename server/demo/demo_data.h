// Demo records for `qinghe-server seed-demo`: areas, restaurant types, stores, activities and
// videos. Every name makes clear that the record is a demonstration, not a real restaurant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qinghe::server::demo {

// The app's default position, in 高雄市左營區.
inline constexpr double kDefaultLatitude = 22.666634;
inline constexpr double kDefaultLongitude = 120.304028;

// One county (縣市) with all its towns (鄉鎮區) in the official order.
struct Area {
  std::string county;
  std::vector<std::string> towns;
};

struct DemoRating {
  std::string device;
  int stars = 0;  // 1 to 5
};

struct DemoReport {
  std::string device;
  int kind = 0;  // 1 phone or address wrong, 2 closed down, 3 correct the information
  std::string remark;
};

struct Store {
  std::string name;
  std::vector<std::string> types;  // each one of DemoData::restaurantTypes
  std::string phone;
  std::string address;  // county + town + street, no separator
  std::string county;
  std::string town;
  double latitude = 0;
  double longitude = 0;
  std::string openingHours;
  std::string restDays;
  std::string url;
  std::string directions;
  bool cardsAccepted = false;
  std::vector<std::string> videoIds;  // ids of DemoData::videos linked to this store
  std::vector<DemoRating> ratings;    // at most one per device
  std::vector<DemoReport> reports;
};

struct Activity {
  std::string name;
  std::string image;      // file name in the images directory, [A-Za-z0-9._-] only
  std::string startDate;  // "YYYY-MM-DD"
  std::string endDate;    // "YYYY-MM-DD"
  std::string dateTime;   // free text about the time
  std::string address;
  std::string url;
  std::string phone;
  // False: the operator has not put its picture on the server, so downloading it fails.
  bool pictureOnServer = true;
};

struct Video {
  std::string id;  // 11 characters, [A-Za-z0-9_-]
  std::string title;
  std::string presenter;
  std::string duration;           // ISO 8601, e.g. "PT4M13S"
  std::vector<std::string> tags;  // the last tag is the category name
  std::string category;     // "料理食譜", "健康資訊", "店家影片" or "新聞報導"
  std::string publishedAt;  // "2016-03-01T08:00:00.000Z"
  std::string description;  // lines separated by "\n"
  std::int64_t viewCount = 0;
  std::vector<std::size_t> storeIndexes;  // indexes into DemoData::stores
};

struct DemoData {
  std::vector<Area> areas;  // in the order of the app's region table
  std::vector<std::string> restaurantTypes;
  std::vector<Store> stores;
  std::vector<Activity> activities;
  std::vector<Video> videos;
};

// The same data on every call.
DemoData makeDemoData();

enum class ExistingImages { Replace, Keep };

// Writes one picture per activity whose picture is on the server into imagesDir (created when
// missing), named as Activity::image says; with Keep, only the pictures that are missing. Each
// picture appears whole or not at all (written aside, then renamed). Throws std::runtime_error
// when a file cannot be written.
void writeDemoImages(const std::filesystem::path& imagesDir, const DemoData& data,
                     ExistingImages existing = ExistingImages::Replace);

}  // namespace qinghe::server::demo
