/*
 * Builds repeatable store data by formula instead of from files. The reference part turns the town
 * list into areas and adds types and a fixed set of videos; the store part makes any range of
 * numbered stores, with ratings and reports. Each store draws from a generator seeded by its own
 * number, so batches can be made separately and put together. The two parts share the type table
 * and the video id format, and store batches link to videos that only the reference part creates.
 */
#include "bench/synthetic_stores.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "server/demo/taiwan_towns.h"

namespace qinghe::bench {
namespace {

using server::SeedData;
using server::Store;
using server::StoreState;

// The order matters: syntheticStores draws a store's first type from indexes 0 to 4 and its
// cuisine from 5 to 11.
constexpr std::array<std::string_view, 12> kTypes = {"全素",   "蛋奶素", "奶素", "五辛素",
                                                     "鍋邊素", "中式",   "西式", "日式",
                                                     "火鍋",   "簡餐",   "小吃", "自助餐"};

constexpr std::array<std::string_view, 40> kStarts = {
    "青禾", "蓮心", "菩提", "禾豐", "素心", "綠野", "淨心", "慈緣", "清蓮", "甘露",
    "福慧", "妙香", "如意", "自在", "和光", "樸實", "心田", "一葉", "松竹", "善緣",
    "翠竹", "蔬活", "知足", "日日", "長春", "觀音", "法喜", "靜思", "德馨", "百合",
    "田園", "香積", "禪悅", "吉祥", "喜樂", "緣起", "常樂", "晨光", "悅讀", "山林"};

constexpr std::array<std::string_view, 12> kEndings = {
    "素食館",   "蔬食坊",   "素菜館",   "蔬食廚房", "蔬食料理",   "素食火鍋",
    "素食簡餐", "蔬食咖啡", "素食小吃", "素麵店",   "素食自助餐", "蔬食便當"};

constexpr std::array<std::string_view, 8> kRoads = {"中正路", "中山路", "民生路", "復興路",
                                                    "和平路", "信義路", "忠孝路", "光復路"};

// Share of the stores per county, in per mille; the rest are spread over the other counties.
int countyWeight(std::string_view county) {
  if (county == "台北市") return 100;
  if (county == "新北市") return 150;
  if (county == "台中市" || county == "高雄市") return 120;
  if (county == "桃園市") return 90;
  if (county == "台南市") return 80;
  return 20;
}

struct Town {
  const server::demo::TownCentre* centre;
  double weight;
};

// Opening hours and rest days as stores write them, a few that say nothing sure.
constexpr std::array<std::string_view, 16> kHours = {
    "11:00-14:00, 17:00-20:30",
    "10:30-20:00",
    "11:00~14:00 17:00~21:00",
    "週一至週五 11:00-20:00，週六日 10:00-21:00",
    "06:00-13:30",
    "早上10點到晚上9點",
    "24小時營業",
    "１１：００－２１：００",
    "週二至週日 11:30-14:00、17:30-20:30",
    "17:00-02:00",
    "11:00-20:00 週一公休",
    "午餐 11:00-14:00，晚餐 17:00-21:00",
    "07:00-售完為止",
    "上午11點半至下午2點，下午5點至8點",
    "依現場公告",
    "平日 11:00-20:00 假日 10:00-21:00",
};
constexpr std::array<std::string_view, 8> kRestDays = {
    "週一",     "週一、週二", "隔週星期一", "每月第一個週日",
    "全年無休", "不定休",     "星期三公休", "農曆初一、十五"};

// Built on first use and then shared. A county's weight is divided evenly among its towns, so a
// county does not gain stores by having more of them: weight 100 over 10 towns gives each 10.
const std::vector<Town>& towns() {
  static const std::vector<Town> all = [] {
    std::vector<Town> out;
    const auto list = server::demo::taiwanTowns();
    for (const auto& t : list) {
      std::size_t inCounty = 0;
      for (const auto& u : list)
        inCounty += u.county == t.county ? 1 : 0;
      out.push_back({&t, countyWeight(t.county) / static_cast<double>(inCounty)});
    }
    return out;
  }();
  return all;
}

// Pads with zeros up to width but does not shorten longer numbers: ("b", 42, 7) gives "b0000042".
std::string numbered(const char* prefix, std::size_t n, int width) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%0*zu", prefix, width, n);
  return buf;
}

}  // namespace

SeedData syntheticReferenceData() {
  SeedData seed;
  for (const auto& t : server::demo::taiwanTowns()) {
    // Starts a new area whenever the county changes, so the towns of one county must stand
    // together in the list; otherwise the county would appear twice.
    if (seed.areas.empty() || seed.areas.back().county != t.county) {
      seed.areas.push_back({std::string(t.county), {}});
    }
    seed.areas.back().towns.emplace_back(t.town);
  }
  for (auto type : kTypes)
    seed.restaurantTypes.emplace_back(type);
  // Ids run from vid00000000 to vid00000029. syntheticStores draws its links from the same 30
  // numbers at the same width, so change both together.
  for (int v = 0; v < 30; ++v) {
    server::Video video;
    video.id = numbered("vid", static_cast<std::size_t>(v), 8);
    video.title = "示範影片" + std::to_string(v);
    video.presenter = "示範";
    video.duration = "PT5M";
    video.tags = {"蔬食"};
    video.category = "蔬食";
    // Days stay within 1 to 28; video 28 starts again at 2024-01-01.
    video.publishedAt = "2024-01-" + numbered("", static_cast<std::size_t>(v % 28 + 1), 2);
    seed.videos.push_back(std::move(video));
  }
  return seed;
}

SeedData syntheticStores(std::size_t first, std::size_t count) {
  SeedData seed;
  const auto& all = towns();
  std::vector<double> weights;
  for (const auto& t : all)
    weights.push_back(t.weight);
  // Weights are relative, since the distribution divides by their sum; they need not add up to
  // 1000.
  std::discrete_distribution<std::size_t> pickTown(weights.begin(), weights.end());
  // In degrees: 0.012 is roughly 1.3 km of latitude. Libraries commonly make normal values in
  // pairs and keep the second; latitude and longitude use up one pair, so no value carries over to
  // the next store.
  std::normal_distribution<double> spread(0, 0.012);
  for (std::size_t i = first; i < first + count; ++i) {
    // One generator per store, so a store does not depend on how the set is cut into batches.
    std::mt19937_64 rng(0x9e3779b97f4a7c15ULL ^ (i * 0x2545f4914f6cdd1dULL));
    // Gives 0 to n - 1 and advances the generator. Adding, removing or moving a draw therefore
    // changes the fields drawn after it in the same store, which calls for a new
    // kSyntheticVersion.
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const Town& town = all[pickTown(rng)];
    Store s;
    s.key = numbered("b", i, 7);
    const std::size_t cuisine = 5 + below(7);
    s.name =
        std::string(kStarts[below(kStarts.size())]) + std::string(kEndings[below(kEndings.size())]);
    if (below(2) == 0) s.name += "（" + std::string(town.centre->town) + "店）";
    s.types = {std::string(kTypes[below(5)]), std::string(kTypes[cuisine])};
    if (below(4) == 0 && kTypes[5 + below(7)] != kTypes[cuisine]) {
      s.types.emplace_back(kTypes[5 + below(7)]);
    }
    s.county = std::string(town.centre->county);
    s.town = std::string(town.centre->town);
    // Six decimals, as the app's geocoder gives them.
    s.lat = std::round((town.centre->latitude + spread(rng)) * 1e6) / 1e6;
    s.lon = std::round((town.centre->longitude + spread(rng)) * 1e6) / 1e6;
    s.phone = "0" + std::to_string(2 + below(7)) + "-" + numbered("", below(10000000), 7);
    s.address = s.county + s.town + std::string(kRoads[below(kRoads.size())]) +
                std::to_string(1 + below(400)) + "號";
    // Taken by number, so that the generator gives the other fields as before.
    s.openingHours = std::string(kHours[i % kHours.size()]);
    // 16 hours and 8 rest days are both indexed by i, so they pair up in a fixed way: store 10 has
    // hours entry 10, and rest day entry 2 when the draw gives it one.
    s.restDays = below(3) == 0 ? std::string(kRestDays[i % kRestDays.size()]) : "無";
    s.cardsAccepted = below(3) == 0;
    // Creation times rise by 37 seconds per store, so they are distinct and in key order: store
    // 100 gets 1500003700.
    s.createdAt = 1500000000 + static_cast<std::int64_t>(i) * 37;
    if (below(10) == 0) s.createdBy = numbered("device-", below(20000), 6);
    // Of the values 0 to 99, 95 mean listed, 95 to 97 proposed, and 98 and 99 rejected.
    const std::size_t state = below(100);
    s.state = state < 95   ? StoreState::Listed
              : state < 98 ? StoreState::Proposed
                           : StoreState::Rejected;
    if (below(100) == 0) s.videoIds = {numbered("vid", below(30), 8)};
    if (below(10) < 4) {
      const std::size_t raters = 1 + below(6);
      for (std::size_t r = 0; r < raters; ++r) {
        // The rater numbers of one store differ by at most 5 * 131 = 655, far below 50000, so no
        // device rates a store twice. Store 100 with r = 2 gives 700 + 262, rater-000962.
        seed.ratings.push_back({s.key, numbered("rater-", (i * 7 + r * 131) % 50000, 6),
                                1 + static_cast<int>(below(5))});
      }
    }
    if (below(50) == 0) {
      server::Report report;
      report.storeKey = s.key;
      report.device = numbered("rater-", below(50000), 6);
      report.kind = 2;
      report.remark = "";
      report.time = s.createdAt;
      seed.reports.push_back(std::move(report));
    }
    // The move empties s, so the ratings and the report must take its key before this.
    seed.stores.push_back(std::move(s));
  }
  return seed;
}

}  // namespace qinghe::bench
