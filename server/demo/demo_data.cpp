/*
 * Builds the demo content in memory: areas, restaurant types, stores, activities and videos.
 * makeDemoData runs the builders in turn, and makeVideos must follow makeStores because it reads
 * store names and links videos and stores in both directions by index. Random choices come from
 * Sequence objects with fixed seeds, one for the stores and one for the videos; each choice
 * depends on the draws before it, so adding or removing a draw changes what follows. Phone
 * numbers, reports and links are derived from serial numbers or loop indexes instead.
 */
#include "server/demo/demo_data.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>

#include "server/demo/taiwan_towns.h"

namespace qinghe::server::demo {
namespace {

// A fixed-seed generator (splitmix64), so the data is the same on every platform.
class Sequence {
 public:
  explicit Sequence(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Unsigned arithmetic wraps at 64 bits, which the generator relies on. The state moves by a
    // fixed step, and the lines below only scramble a copy of it.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Whole number in [0, n).
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  // Real number in [-1, 1).
  double signedUnit() { return static_cast<double>(next() >> 11) / 4503599627370496.0 - 1.0; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 5> kDietTypes = {"全素", "蛋奶素", "奶素", "五辛素",
                                                        "鍋邊素"};
constexpr std::array<std::string_view, 7> kCuisineTypes = {"中式", "西式", "日式",  "火鍋",
                                                           "簡餐", "小吃", "自助餐"};

// Name endings that suit each cuisine type, in the order of kCuisineTypes.
constexpr std::array<std::array<std::string_view, 3>, 7> kNameEndings = {{
    {"素食館", "蔬食坊", "素菜館"},
    {"蔬食廚房", "義式蔬食", "蔬食餐酒館"},
    {"蔬食料理", "素食壽司", "拉麵屋"},
    {"素食火鍋", "養生鍋", "蔬食鍋物"},
    {"素食簡餐", "蔬食咖啡", "輕食屋"},
    {"素食小吃", "素麵店", "素食點心"},
    {"素食自助餐", "蔬食便當", "素食快餐"},
}};

constexpr std::array<std::string_view, 24> kNameStarts = {
    "青禾", "蓮心", "菩提", "禾豐", "素心", "綠野", "淨心", "慈緣", "清蓮", "甘露", "福慧", "妙香",
    "如意", "自在", "和光", "樸實", "心田", "一葉", "松竹", "善緣", "翠竹", "蔬活", "知足", "日日"};

constexpr std::array<std::string_view, 20> kRoads = {
    "中正路", "中山路", "民生路", "民族路", "復興路", "自由路", "和平路",
    "博愛路", "建國路", "光復路", "成功路", "仁愛路", "信義路", "忠孝路",
    "文化路", "大同路", "中華路", "公園路", "明誠路", "光明路"};

constexpr std::array<std::string_view, 6> kHours = {
    "11:00-14:00, 17:00-20:30", "10:30-20:00", "06:30-13:30",
    "11:30-14:30, 17:30-21:00", "07:00-19:00", "17:00-23:00"};

constexpr std::array<std::string_view, 6> kRestDays = {
    "無", "週一", "週二", "週一、週二", "每月第一個週日", "農曆初一、十五"};

constexpr std::array<std::string_view, 5> kDirections = {"近區公所，附近有公有停車場",
                                                         "火車站步行約十分鐘", "巷口有公車站牌",
                                                         "位於傳統市場旁", "騎樓下有機車停車格"};

// Telephone area codes by county. Demo subscriber numbers start with 0, which no real
// subscriber number does, so a call from the app reaches nobody.
std::string_view areaCode(std::string_view county) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kCodes = {{
      {"台北市", "02"}, {"新北市", "02"},   {"基隆市", "02"}, {"桃園市", "03"},  {"苗栗縣", "037"},
      {"新竹縣", "03"}, {"新竹市", "03"},   {"台中市", "04"}, {"南投縣", "049"}, {"彰化縣", "04"},
      {"雲林縣", "05"}, {"嘉義縣", "05"},   {"嘉義市", "05"}, {"台南市", "06"},  {"高雄市", "07"},
      {"屏東縣", "08"}, {"宜蘭縣", "03"},   {"花蓮縣", "03"}, {"台東縣", "089"}, {"金門縣", "082"},
      {"澎湖縣", "06"}, {"連江縣", "0836"},
  }};
  for (const auto& [name, code] : kCodes) {
    if (name == county) return code;
  }
  return "02";
}

// Writes the code, a dash, a 0 and then the serial, padded with zeros or cut to its last digits so
// that the length fits the code. Code 07 takes 7 digits after the dash: 9153 becomes 07-0009153,
// while 2376934 loses its first digit and becomes 07-0376934.
std::string demoPhone(std::string_view county, std::size_t serial) {
  const std::string_view code = areaCode(county);
  const std::size_t digits = code == "02" ? 8 : code.size() == 2 ? 7 : code.size() == 3 ? 6 : 5;
  std::string number = std::to_string(serial);
  if (number.size() < digits - 1) number.insert(0, digits - 1 - number.size(), '0');
  return std::string(code) + "-0" + number.substr(number.size() - (digits - 1));
}

// A town's short name for a branch suffix: 左營區 -> 左營, 東區 stays 東區.
std::string shortTown(std::string_view town) {
  // Chinese characters are three bytes in UTF-8.
  if (town.size() > 6) return std::string(town.substr(0, town.size() - 3));
  return std::string(town);
}

// Keeps the last two digits: 7 gives 07 and 112 gives 12, so values from 100 on repeat.
std::string twoDigits(std::size_t n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02zu", n % 100);
  return buffer;
}

std::vector<Area> makeAreas() {
  std::vector<Area> areas;
  for (const TownCentre& town : taiwanTowns()) {
    // Only the last area is compared, so the towns of one county must stand together in
    // taiwanTowns(); a county met again later would get a second area.
    if (areas.empty() || areas.back().county != town.county) {
      areas.push_back(Area{std::string(town.county), {}});
    }
    areas.back().towns.emplace_back(town.town);
  }
  return areas;
}

// Makes one store from a position and a serial number. Calls take a varying number of draws from
// `seq`, so a change here can alter the stores made after it as well.
Store makeStore(Sequence& seq, double latitude, double longitude, std::size_t serial,
                std::set<std::string>& usedNames) {
  Store store;
  // Rounded to six decimals before the town is looked up, so that the town belongs to the position
  // that is stored.
  store.latitude = std::round(latitude * 1e6) / 1e6;
  store.longitude = std::round(longitude * 1e6) / 1e6;
  // County and town follow from the position, as the geocoding stand-in names them.
  const TownCentre* town = nearestTown(store.latitude, store.longitude, 1e9);
  store.county = std::string(town->county);
  store.town = std::string(town->town);

  const std::size_t cuisine = seq.below(kCuisineTypes.size());
  store.types.emplace_back(seq.pick(kDietTypes));
  store.types.emplace_back(kCuisineTypes[cuisine]);
  // One store in four, on average, draws a second cuisine; when it equals the first it is dropped,
  // so no type appears twice.
  if (seq.below(4) == 0) {
    const std::string_view extra = seq.pick(kCuisineTypes);
    if (extra != kCuisineTypes[cuisine]) store.types.emplace_back(extra);
  }

  const std::string_view ending = seq.pick(kNameEndings[cuisine]);
  std::size_t start = seq.below(kNameStarts.size());
  // Tries the 24 name starts in turn from a random one until the full name is new. From attempt 24
  // on a number is added (24 / 24 = 1 gives 01), so the search still ends when every start is
  // taken for this ending and town.
  for (std::size_t attempt = 0;; ++attempt) {
    std::string name = "示範" + std::string(kNameStarts[(start + attempt) % kNameStarts.size()]) +
                       std::string(ending);
    if (attempt >= kNameStarts.size()) name += twoDigits(attempt / kNameStarts.size());
    name += "（" + shortTown(store.town) + "店）";
    if (usedNames.insert(name).second) {
      store.name = std::move(name);
      break;
    }
  }

  store.phone = demoPhone(store.county, serial * 7919 + 1234);
  store.address = store.county + store.town + std::string(seq.pick(kRoads)) +
                  std::to_string(1 + seq.below(480)) + "號";
  store.openingHours = std::string(seq.pick(kHours));
  store.restDays = std::string(seq.pick(kRestDays));
  if (seq.below(3) == 0) store.url = "https://example.com/demo/store-" + std::to_string(serial);
  store.directions = std::string(seq.pick(kDirections));
  store.cardsAccepted = seq.below(3) == 0;

  // Gives zero to six ratings of 2 to 5 stars, from demo-device-01 upwards, so that a device rates
  // a store at most once.
  const std::size_t ratingCount = seq.below(7);
  for (std::size_t i = 0; i < ratingCount; ++i) {
    store.ratings.push_back(
        DemoRating{"demo-device-" + twoDigits(i + 1), static_cast<int>(2 + seq.below(4))});
  }
  // Depends on the serial alone, not on draws. The branches exclude each other: serial 42 fits
  // both the second test (42 % 31 = 11) and the third (42 % 37 = 5) but gets only the second one's
  // report.
  if (serial % 29 == 7) {
    store.reports.push_back(DemoReport{"demo-device-01", 2, ""});
    store.reports.push_back(DemoReport{"demo-device-02", 2, ""});
  } else if (serial % 31 == 11) {
    store.reports.push_back(DemoReport{"demo-device-03", 1,
                                       demoPhone(store.county, serial + 99) + "," + store.address});
  } else if (serial % 37 == 5) {
    store.reports.push_back(DemoReport{"demo-device-04", 3, "營業時間已調整為 10:00-19:00"});
  }
  return store;
}

std::vector<Store> makeStores() {
  Sequence seq(20160301);
  std::vector<Store> stores;
  std::set<std::string> usedNames;
  // Runs on through both loops, so a store's serial is its index plus 1.
  std::size_t serial = 1;

  // A cluster within about 3 km of the app's default position in 高雄市左營區.
  constexpr std::size_t kNearDefault = 36;
  for (std::size_t i = 0; i < kNearDefault; ++i, ++serial) {
    // Separate statements fix the order of the two draws: latitude first, then longitude.
    const double lat = kDefaultLatitude + 0.025 * seq.signedUnit();
    const double lng = kDefaultLongitude + 0.025 * seq.signedUnit();
    stores.push_back(makeStore(seq, lat, lng, serial, usedNames));
  }

  // The rest over 264 distinct towns of every county, up to about 1.5 km from the town centre.
  const auto towns = taiwanTowns();
  constexpr std::size_t kSpread = 264;
  for (std::size_t i = 0; i < kSpread; ++i, ++serial) {
    // Steps through the list by 137: 0, 137, 274 and so on, wrapped at its end. As 137 is prime,
    // no town comes twice within one full round unless the length of the list is a multiple of
    // 137.
    const TownCentre& town = towns[(i * 137) % towns.size()];
    const double lat = town.latitude + 0.012 * seq.signedUnit();
    const double lng = town.longitude + 0.012 * seq.signedUnit();
    stores.push_back(makeStore(seq, lat, lng, serial, usedNames));
  }
  return stores;
}

std::vector<std::string> makeTypes() {
  std::vector<std::string> types(kDietTypes.begin(), kDietTypes.end());
  types.insert(types.end(), kCuisineTypes.begin(), kCuisineTypes.end());
  return types;
}

std::vector<Activity> makeActivities() {
  struct Seed {
    std::string_view name, start, end, time, address;
  };
  // Position matters: it numbers the picture and the link, and index 11, the twelfth entry, is the
  // one marked below as having no picture. New entries belong at the end.
  static constexpr std::array<Seed, 13> kSeeds = {{
      {"示範活動：蔬食料理教室", "2025-03-08", "2025-03-08", "週六 14:00-16:00",
       "高雄市左營區博愛二路100號"},
      {"示範活動：週末素食市集", "2025-03-15", "2025-03-16", "每日 10:00-18:00",
       "台北市中正區中山南路1號"},
      {"示範活動：無肉日健走", "2025-03-22", "2025-03-22", "上午 7:30 報到",
       "台中市西屯區台灣大道三段99號"},
      {"示範活動：植物奶品嚐會", "2025-04-05", "2025-04-06", "13:00-17:00", "台南市東區大學路1號"},
      {"示範活動：親子蔬食烘焙", "2025-04-12", "2025-04-12", "09:30-11:30",
       "新北市板橋區中山路一段161號"},
      {"示範活動：素食營養講座", "2025-04-19", "2025-04-19", "19:00-21:00",
       "桃園市桃園區縣府路1號"},
      {"示範活動：蔬食電影夜", "2025-05-03", "2025-05-03", "19:30 開演", "花蓮縣花蓮市府前路17號"},
      {"示範活動：社區共煮共食", "2025-05-10", "2025-05-11", "11:00-14:00",
       "屏東縣屏東市自由路527號"},
      {"示範活動：在地小農蔬菜展", "2025-05-24", "2025-05-25", "09:00-16:00",
       "宜蘭縣宜蘭市縣政北路1號"},
      {"示範活動：素食創意料理賽", "2025-06-07", "2025-06-07", "10:00 開賽",
       "高雄市鼓山區蓮海路70號"},
      {"示範活動：蔬食年菜分享會", "2025-02-22", "2025-02-23", "10:00-15:00",
       "台北市信義區市府路1號"},
      {"示範活動：大台北素食餐廳巡禮導覽", "2025-02-15", "2025-02-15", "08:30 台北車站東三門集合",
       "新北市新莊區中正路510號輔仁大學濟時樓前廣場"},
      {"示範活動：豆腐手作體驗", "2025-02-08", "2025-02-09", "14:00-16:30",
       "台南市安平區安平路300號"},
  }};
  std::vector<Activity> activities;
  std::size_t n = 1;
  for (const Seed& seed : kSeeds) {
    Activity a;
    a.name = std::string(seed.name);
    // These names are also how seedDemo recognises demo data in a database that already holds
    // stores; under changed names it would no longer add missing pictures there.
    a.image = "demo-activity-" + twoDigits(n) + ".jpg";
    a.startDate = std::string(seed.start);
    a.endDate = std::string(seed.end);
    a.dateTime = std::string(seed.time);
    a.address = std::string(seed.address);
    a.url = "https://example.com/demo/activity-" + twoDigits(n);
    a.phone = "07-0" + std::to_string(550000 + n * 17);
    activities.push_back(std::move(a));
    ++n;
  }
  // Its picture is not on the server yet, so the app shows how a failed download looks.
  activities[11].pictureOnServer = false;
  return activities;
}

// Leaves out the parts that are zero: 3725 seconds give PT1H2M5S and 60 seconds give PT1M.
std::string isoDuration(std::size_t seconds) {
  std::string text = "PT";
  if (seconds >= 3600) text += std::to_string(seconds / 3600) + "H";
  if (seconds % 3600 >= 60) text += std::to_string(seconds % 3600 / 60) + "M";
  // The second test keeps 0 seconds from ending as a bare PT; the result is PT0S.
  if (seconds % 60 != 0 || seconds < 60) text += std::to_string(seconds % 60) + "S";
  return text;
}

std::vector<Video> makeVideos(std::vector<Store>& stores) {
  struct Category {
    std::string_view name, titlePrefix;
    std::array<std::string_view, 10> topics;
    std::array<std::string_view, 2> tags;
  };
  // A filled list of topics has ten entries, one for each video the loop below makes per category.
  // 店家影片 leaves them empty, since its titles take the names of stores.
  static const std::array<Category, 4> kCategories = {{
      {"料理食譜",
       "示範食譜：",
       {"香菇素肉燥", "三杯杏鮑菇", "麻婆豆腐（全素）", "番茄燉飯", "素水餃", "紅燒烤麩",
        "南瓜濃湯", "蔬菜咖哩", "涼拌小黃瓜", "豆漿鍋"},
       {"素食", "家常菜"}},
      {"健康資訊",
       "示範講座：",
       {"蛋白質怎麼吃", "素食者的鐵質", "維生素 B12", "外食族的蔬食選擇", "認識植物奶",
        "蔬食與運動", "兒童蔬食營養", "長輩的蔬食餐盤", "膳食纖維", "好油與壞油"},
       {"營養", "蔬食生活"}},
      {"店家影片", "店家介紹：", {}, {"店家", "在地美食"}},
      {"新聞報導",
       "示範新聞：",
       {"蔬食人口逐年增加", "校園推動週一無肉日", "素食標示新制上路", "植物肉市場觀察",
        "蔬食餐廳米其林推薦", "夜市出現素食專區", "企業餐廳增設蔬食", "蔬食與減碳", "素食旅遊路線",
        "年輕人愛上蔬食"},
       {"新聞", "趨勢"}},
  }};
  static constexpr std::array<std::string_view, 6> kPresenters = {
      "示範老師 林小禾", "示範營養師 陳蔬", "示範主廚 王青",
      "示範記者 張素",   "示範頻道",        "示範店長"};

  // A sequence of its own, so that the draws for stores can change without moving those for
  // videos.
  Sequence seq(6021);
  std::vector<Video> videos;
  std::size_t serial = 1;
  for (std::size_t c = 0; c < kCategories.size(); ++c) {
    const Category& category = kCategories[c];
    for (std::size_t i = 0; i < 10; ++i, ++serial) {
      Video v;
      char id[16];
      std::snprintf(id, sizeof id, "demoVid%04zu", serial);
      v.id = id;
      v.category = std::string(category.name);
      if (category.name == "店家影片") {
        // Store videos belong to stores near the default position, then further away.
        const std::size_t storeIndex = i < 6 ? i * 5 : 36 + (i - 6) * 50;
        // The first six videos get indexes 0, 5 and so on to 25, within the 36 stores near the
        // default position; the last four get 36, 86, 136 and 186. makeStores must therefore give
        // at least 187 stores.
        v.storeIndexes.push_back(storeIndex);
        v.title = std::string(category.titlePrefix) + stores[storeIndex].name;
        v.presenter = std::string(kPresenters[5]);
      } else {
        v.title = std::string(category.titlePrefix) + std::string(category.topics[i]);
        v.presenter = std::string(kPresenters[c == 0 ? seq.below(3) == 0 ? 2 : 0 : c == 1 ? 1 : 3]);
        if (c == 0 && i % 3 == 1) v.storeIndexes.push_back(1 + i * 3);
      }
      // The fifth news video is fixed at 3725 seconds, the only one over an hour, and takes no
      // draw here; the others last 45 to 944 seconds.
      v.duration = isoDuration(c == 3 && i == 4 ? 3600 + 125 : 45 + seq.below(900));
      v.tags.emplace_back(category.tags[0]);
      if (i % 2 == 0) v.tags.emplace_back(category.tags[1]);
      v.tags.push_back(v.category);
      char published[32];
      std::snprintf(published, sizeof published, "%04zu-%02zu-%02zuT%02zu:00:00.000Z",
                    2016 + seq.below(9), 1 + seq.below(12), 1 + seq.below(28), seq.below(24));
      v.publishedAt = published;
      v.description = "這是示範影片，內容僅供展示。\n" + v.title + "\n";
      if (i % 4 != 3) v.description += "歡迎分享給喜歡蔬食的朋友。";
      // Must come after the additions above, so that the tenth video of each category ends with an
      // empty description.
      if (i == 9) v.description.clear();
      v.viewCount = static_cast<std::int64_t>(seq.below(2000000));
      // Writes the link back into the stores. This has to happen before the move below, after
      // which v.id can no longer be relied on.
      for (std::size_t storeIndex : v.storeIndexes)
        stores[storeIndex].videoIds.push_back(v.id);
      videos.push_back(std::move(v));
    }
  }
  return videos;
}

}  // namespace

DemoData makeDemoData() {
  DemoData data;
  data.areas = makeAreas();
  data.restaurantTypes = makeTypes();
  data.stores = makeStores();
  data.activities = makeActivities();
  data.videos = makeVideos(data.stores);
  return data;
}

}  // namespace qinghe::server::demo
