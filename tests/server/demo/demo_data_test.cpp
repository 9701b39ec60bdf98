/*
 * Checks the generated demo data set for internal consistency: areas, stores, videos and activity
 * pictures have to agree with each other and with the town lookup. The tests read one shared data
 * set, built on first use and never changed, so they can run in any order. Only the determinism
 * test builds a second set, to compare with the shared one, and only the picture test touches the
 * disk, in a temporary directory of its own.
 */
#include "server/demo/demo_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include "server/demo/taiwan_towns.h"

namespace qinghe::server::demo {
namespace {

const DemoData& data() {
  static const DemoData d = makeDemoData();
  return d;
}

TEST(DemoData, CountiesFollowTheRegionTableWithUniqueTowns) {
  const std::vector<std::string> regionTable = {
      "台北市", "新北市", "基隆市", "桃園市", "苗栗縣", "新竹縣", "新竹市", "台中市",
      "南投縣", "彰化縣", "雲林縣", "嘉義縣", "嘉義市", "台南市", "高雄市", "屏東縣",
      "宜蘭縣", "花蓮縣", "台東縣", "金門縣", "澎湖縣", "連江縣"};
  std::vector<std::string> counties;
  std::size_t townCount = 0;
  for (const Area& area : data().areas) {
    counties.push_back(area.county);
    EXPECT_FALSE(area.towns.empty()) << area.county;
    const std::set<std::string> unique(area.towns.begin(), area.towns.end());
    EXPECT_EQ(unique.size(), area.towns.size()) << area.county;
    townCount += area.towns.size();
  }
  EXPECT_EQ(counties, regionTable);
  EXPECT_EQ(townCount, 368u);

  // Index 14 is 高雄市, the fifteenth entry of the table above, so reordering the counties breaks
  // these checks too.
  const auto& kaohsiung = data().areas[14];
  EXPECT_EQ(kaohsiung.towns.size(), 38u);
  EXPECT_NE(std::find(kaohsiung.towns.begin(), kaohsiung.towns.end(), "左營區"),
            kaohsiung.towns.end());
}

TEST(DemoData, StoresAreMarkedPlacedAndTypedFromTheKnownTypes) {
  const auto& stores = data().stores;
  EXPECT_GE(stores.size(), 280u);
  EXPECT_LE(stores.size(), 320u);
  const std::set<std::string> known(data().restaurantTypes.begin(), data().restaurantTypes.end());
  std::set<std::string> names;
  std::set<std::string> countiesWithStores;
  std::size_t nearDefault = 0;
  for (const Store& s : stores) {
    EXPECT_NE(s.name.find("示範"), std::string::npos) << s.name;
    EXPECT_TRUE(names.insert(s.name).second) << "duplicate " << s.name;
    EXPECT_FALSE(s.types.empty());
    for (const auto& t : s.types)
      EXPECT_TRUE(known.contains(t)) << t;
    EXPECT_TRUE(s.address.starts_with(s.county + s.town)) << s.address;
    EXPECT_FALSE(s.phone.empty());
    // Ties the coordinates to the address: the town found from the position must be the one the
    // store names. The null check is an ASSERT because the next lines dereference the result.
    const auto* town = nearestTown(s.latitude, s.longitude, 1e9);
    ASSERT_NE(town, nullptr);
    EXPECT_EQ(town->county, s.county);
    EXPECT_EQ(town->town, s.town);
    std::set<std::string> raters;
    for (const auto& r : s.ratings) {
      EXPECT_GE(r.stars, 1);
      EXPECT_LE(r.stars, 5);
      // The set is new for each store, so a device may rate several stores but each store only
      // once.
      EXPECT_TRUE(raters.insert(r.device).second);
    }
    countiesWithStores.insert(s.county);
    if (distanceMetres(s.latitude, s.longitude, kDefaultLatitude, kDefaultLongitude) < 5000) {
      ++nearDefault;
    }
  }
  EXPECT_EQ(countiesWithStores.size(), data().areas.size());
  EXPECT_GE(nearDefault, 24u);
}

TEST(DemoData, VideosCoverTheFourCategoriesWithTheCategoryAsLastTag) {
  const auto& videos = data().videos;
  EXPECT_EQ(videos.size(), 40u);
  std::map<std::string, int> perCategory;
  std::size_t linked = 0;
  for (const Video& v : videos) {
    ASSERT_FALSE(v.tags.empty());
    EXPECT_EQ(v.tags.back(), v.category);
    EXPECT_EQ(v.id.size(), 11u);
    EXPECT_TRUE(v.duration.starts_with("PT")) << v.duration;
    // A time such as 2024-01-02T03:04:05.000Z has exactly 24 characters.
    EXPECT_EQ(v.publishedAt.size(), 24u) << v.publishedAt;
    EXPECT_TRUE(v.publishedAt.ends_with(".000Z"));
    ++perCategory[v.category];
    // Links must hold in both directions: a store that a video points to has to list that video's
    // id. The count is of video and store pairs, so one video with two stores adds two.
    for (std::size_t index : v.storeIndexes) {
      ASSERT_LT(index, data().stores.size());
      const auto& ids = data().stores[index].videoIds;
      EXPECT_NE(std::find(ids.begin(), ids.end(), v.id), ids.end());
      ++linked;
    }
  }
  EXPECT_EQ(perCategory,
            (std::map<std::string, int>{
                {"料理食譜", 10}, {"健康資訊", 10}, {"店家影片", 10}, {"新聞報導", 10}}));
  EXPECT_GE(linked, 10u);
}

TEST(DemoData, IsDeterministic) {
  // Calls the generator directly, since data() would return the same cached object and prove
  // nothing.
  const DemoData again = makeDemoData();
  ASSERT_EQ(again.stores.size(), data().stores.size());
  for (std::size_t i = 0; i < again.stores.size(); ++i) {
    EXPECT_EQ(again.stores[i].name, data().stores[i].name);
    EXPECT_EQ(again.stores[i].latitude, data().stores[i].latitude);
  }
}

TEST(DemoData, WritesOneJpegPerActivityWithItsPictureOnTheServer) {
  ASSERT_EQ(data().activities.size(), 13u);
  // The process id keeps test processes running at the same time out of each other's directory;
  // the removal clears leftovers of an earlier run that had the same id.
  const auto dir =
      std::filesystem::temp_directory_path() / ("qinghe-demo-images-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  writeDemoImages(dir / "images", data());
  for (const Activity& a : data().activities) {
    EXPECT_EQ(a.image.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
              std::string::npos);
    std::ifstream in(dir / "images" / a.image, std::ios::binary);
    // A stream that could not open its file tests false, so this expects that no picture was
    // written for such an activity.
    if (!a.pictureOnServer) {
      EXPECT_FALSE(in) << a.image;
      continue;
    }
    ASSERT_TRUE(in) << a.image;
    // Zeroed and unsigned, so a file shorter than three bytes fails the comparison and 0xFF
    // compares as 255, not -1.
    unsigned char magic[3] = {};
    in.read(reinterpret_cast<char*>(magic), 3);
    EXPECT_EQ(magic[0], 0xFF);
    EXPECT_EQ(magic[1], 0xD8);
    EXPECT_EQ(magic[2], 0xFF);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qinghe::server::demo
