/*
 * Checks the record that fillMyapp builds from a MyappSettings value and a device id: start
 * values, service addresses, fixed texts, colours and request options. The fixture fills one Myapp
 * before the test body runs, so a test may read or change it without touching the next one. Tests
 * that need other settings, or two records side by side, fill their own. The one-based list type
 * behind the texts is also tried alone, because the record's tests index through it.
 */
#include "app/state/myapp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qinghe::app {
namespace {

// The bases are fixed here and end in a slash, so the expected addresses below are plain
// concatenations that do not change with the build's own settings.
MyappSettings localSettings() {
  MyappSettings s;
  s.preUrl = "http://127.0.0.1:8818/v1/";
  s.youtubeApiBase = "http://yt.test/youtube/v3/";
  s.thumbnailBase = "http://img.test/vi/";
  s.apiKey = "KEY";
  return s;
}

class MyappTest : public testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so a field changed by one test is back at
  // its filled value in the next.
  MyappTest() { fillMyapp(myapp, localSettings(), "dev-42"); }
  Myapp myapp;
};

TEST_F(MyappTest, FreshStartShowsKaohsiungDefaults) {
  EXPECT_DOUBLE_EQ(myapp.latitude, 22.666634);
  EXPECT_DOUBLE_EQ(myapp.longitude, 120.304028);
  EXPECT_EQ(myapp.location, "高雄市");
  EXPECT_EQ(myapp.county, "高雄市");
  EXPECT_EQ(myapp.towns, "左營區");
  EXPECT_EQ(myapp.address, "高雄市左營區");
  EXPECT_EQ(myapp.deviceID, "dev-42");
  EXPECT_EQ(myapp.selectPage, 2);
  EXPECT_FALSE(myapp.menuOpen);
  EXPECT_FALSE(myapp.showOverlay);
  EXPECT_EQ(myapp.image, "images/");
  EXPECT_EQ(myapp.videoItemHeight, 80);
  EXPECT_EQ(myapp.appName, "青禾坊");
  EXPECT_FALSE(myapp.videoID.has_value());
  EXPECT_TRUE(myapp.reSce.empty());
  EXPECT_EQ(
      myapp.activityCount + myapp.mealCount + myapp.favoCount + myapp.videoCount + myapp.addCount,
      0);
}

// Filling puts nothing in these lists, not even the "所有分類" entry that the refill test uses, so
// readers must cope with empty lists at the start.
TEST_F(MyappTest, TypeListStartsEmptyWithoutTheAllTypesEntry) {
  EXPECT_TRUE(myapp.typeList.empty());
  EXPECT_TRUE(myapp.selectType.empty());
  EXPECT_TRUE(myapp.areaList.empty());
}

// The four fields are moved away from their defaults first. If fillMyapp skipped one of them or
// appended to a list, the old value would show here.
TEST_F(MyappTest, RefillingStartsAgainFromTheDefaults) {
  myapp.typeList = {"所有分類", "素"};
  myapp.county = "台北市";
  myapp.reSce = {"index"};
  myapp.menuOpen = true;
  fillMyapp(myapp, localSettings(), "dev-42");
  EXPECT_TRUE(myapp.typeList.empty());
  EXPECT_EQ(myapp.county, "高雄市");
  EXPECT_TRUE(myapp.reSce.empty());
  EXPECT_FALSE(myapp.menuOpen);
}

TEST_F(MyappTest, EndpointsCarryTheDeviceIdOnlyWhereTheyTakeIt) {
  const std::string pre = "http://127.0.0.1:8818/v1/";
  const struct {
    // A reference into the fixture's record, which outlives the table, so the row reads the member
    // itself.
    const std::string& constant;
    std::string url;
  } cases[] = {
      {myapp.PRE_URL, pre},
      {myapp.SER_CHECK_VERSION_URL, pre + "version"},
      {myapp.LOGIN_URL, pre + "user/loginuser"},
      {myapp.TYPE_LIST_URL, pre + "meal/test/typename?User=dev-42"},
      {myapp.CITY_URL, pre + "meal/test/city?User=dev-42"},
      {myapp.AREA_DIS_URL, pre + "meal/test/countyallDistance"},
      {myapp.AREA_URL, pre + "meal/test/countyall/"},
      {myapp.SER_ALL_URL, pre + "meal/test/storesall/"},
      {myapp.STORE_DETAIL_URL, pre + "meal/test/InsidePages/"},
      {myapp.FAVO_LIST_URL, pre + "favorites/test/favorites/meal?User=dev-42"},
      {myapp.ADD_FAVO_URL, pre + "favorites/test/favorites?User=dev-42"},
      {myapp.DEL_FAVO_URL, pre + "favorites/test/favoritesdelete?User=dev-42"},
      {myapp.SCORE_URL, pre + "score/test/score?User=dev-42"},
      {myapp.REPORT_URL, pre + "closed/test/closed?User=dev-42"},
      {myapp.ADD_STORE_URL, pre + "meal/test/addmeal?User=dev-42"},
      {myapp.USER_ADD_LIST_URL, pre + "meal/test/addmealdata"},
      {myapp.ACTIVITY_LIST_URL, pre + "activity/test?User=dev-42"},
      {myapp.ACTIVITY_IMG_URL, pre + "image/test/"},
      {myapp.VIDEO_SEARCH_URL, pre + "video/test/SearchVideo/"},
      {myapp.COUNT_URL, pre + "meal/test/syssum?User=dev-42"},
  };
  // A failure prints both strings, and the address is enough to tell which row it came from.
  for (const auto& c : cases)
    EXPECT_EQ(c.constant, c.url);
}

// Both bases lack their final slash here, and one must be added before the path. The fixture's
// bases already end in one, and its tests show that no second slash appears.
TEST(MyappEndpointsTest, DeviceIdIsEncodedAndBaseGetsItsSlash) {
  MyappSettings settings = localSettings();
  settings.preUrl = "http://backend.test:8818/v1";
  settings.youtubeApiBase = "http://yt.test/youtube/v3";
  Myapp myapp;
  // Left raw, "&" and "=" would be read as query syntax. In the address they become %26 and %3D
  // and the space becomes %20, while deviceID keeps the text as given.
  fillMyapp(myapp, settings, "a&b=c d");
  EXPECT_EQ(myapp.deviceID, "a&b=c d");
  EXPECT_EQ(myapp.SER_CHECK_VERSION_URL, "http://backend.test:8818/v1/version");
  EXPECT_EQ(myapp.CITY_URL, "http://backend.test:8818/v1/meal/test/city?User=a%26b%3Dc%20d");
  EXPECT_EQ(myapp.YOUTU_PRE_URL, "http://yt.test/youtube/v3/");
}

TEST_F(MyappTest, YoutubeConstantsComeFromTheSettings) {
  EXPECT_EQ(myapp.apiKey, "KEY");
  EXPECT_EQ(myapp.YOUTU_PRE_URL, "http://yt.test/youtube/v3/");
  EXPECT_EQ(myapp.VD_URL,
            "http://yt.test/youtube/v3/videos?part=contentDetails,statistics,snippet&key=KEY");
  // A thumbnail address is built around the video id: prefix, then "abc", then the suffix with the
  // file name.
  EXPECT_EQ(myapp.VDP_URL + "abc" + myapp.VDP_Suffix_URL, "http://img.test/vi/abc/mqdefault.jpg");
}

// Comparing with the constants rather than literal addresses keeps this test valid whatever values
// the build was configured with.
TEST(MyappSettingsTest, DefaultsComeFromTheBuild) {
  const MyappSettings settings;
  EXPECT_EQ(settings.preUrl, qinghe::settings::kPreUrl);
  EXPECT_EQ(settings.youtubeApiBase, qinghe::settings::kYoutubeApiBase);
  EXPECT_EQ(settings.thumbnailBase, qinghe::settings::kThumbnailBase);
  EXPECT_EQ(settings.apiKey, qinghe::settings::kApiKey);
}

// Each row checks a list's size and one entry. Rows at position 1 and at the last position, such
// as 1 and 11 of title, pin both ends and so catch a shift by one.
TEST_F(MyappTest, TextListsAreNamedFromOne) {
  const struct {
    const OneBased<std::string>& list;
    std::size_t size;
    std::size_t position;
    std::string text;
  } cases[] = {
      {myapp.title, 11, 1, "店家資訊"},
      {myapp.title, 11, 11, "近期活動"},
      {myapp.starTip, 6, 1, "尚未評分"},
      {myapp.starTip, 6, 6, "大力推薦"},
      {myapp.strings, 12, 7, "確定"},
      {myapp.strings, 12, 12, "活動官網："},
      {myapp.reportTip, 6, 4, "請輸入事由"},
      {myapp.sortTitle, 3, 3, "依地區"},
      {myapp.errorTip, 1, 1, "網路異常,請稍候再次嘗試"},
      {myapp.font, 2, 1, "Roboto-Bold"},
      {myapp.font, 2, 2, "Roboto-Regular"},
      {myapp.menuList, 6, 2, "index"},
      {myapp.menuList, 6, 6, "about"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.list.size(), c.size) << c.text;
    // The call operator counts from 1, so c.position is used as it is, without subtracting one.
    EXPECT_EQ(c.list(c.position), c.text);
  }
  EXPECT_EQ(myapp.reportTip(6), "感謝您的協助，請提供此店家的正確資訊。我們會盡快查證並更新資訊！");
  // An assertion rather than an expectation: with a shorter list the lookups below would throw
  // out_of_range instead of reporting the size.
  ASSERT_EQ(myapp.report.size(), 4u);
  EXPECT_EQ(myapp.report(2), (ReportChoice{"歇業", {}}));
  EXPECT_EQ(myapp.report(4).title, "取消");
  EXPECT_EQ(myapp.menuIcon(2), (MenuIcon{"home_g.png", "home_g.png"}));
  EXPECT_EQ(myapp.menuIcon(5).normal, "restaurant_g.png");
}

TEST_F(MyappTest, ColoursAndPaints) {
  EXPECT_EQ(myapp.mainColor, Rgba::hex(0x6CA019));
  // Channels are kept as fractions of 255: 0x6C is 108, and 108 / 255 is about 0.424.
  EXPECT_DOUBLE_EQ(myapp.mainColor.r, 0x6C / 255.0);
  EXPECT_EQ(myapp.mainColor1, Rgba::hex(0x0099CC));
  EXPECT_EQ(myapp.mainColor3, Rgba::hex(0xFF0000));
  // Stops here on a wrong size, since kindColor(9) needs nine entries.
  ASSERT_EQ(myapp.kindColor.size(), 9u);
  EXPECT_EQ(myapp.kindColor(1), Rgba::hex(0x00BED4));
  EXPECT_EQ(myapp.kindColor(3), Rgba::hex(0x009485));
  EXPECT_EQ(myapp.kindColor(9), Rgba::hex(0xE31E24));
  // The two paints mirror each other: this one goes from black at 0.4 opacity at the top to fully
  // clear at the bottom, and the menu's goes the other way.
  EXPECT_EQ(myapp.shadowPaint.top, (Rgba{0, 0, 0, 0.4}));
  EXPECT_EQ(myapp.shadowPaint.bottom, (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(myapp.menuShadowPaint.top, (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(myapp.menuShadowPaint.bottom, (Rgba{0, 0, 0, 0.4}));
  EXPECT_EQ(Myapp::backgroundGrey, Rgba::hex(0xE3E3E3));
}

TEST_F(MyappTest, NetworkAndOverlayOptions) {
  using std::chrono::milliseconds;
  // Both option sets wait 20000 ms, which is 20 seconds. They differ only in the progress they
  // show.
  EXPECT_EQ(myapp.reParams, (NetworkOptions{Progress::None, milliseconds{20000}}));
  EXPECT_EQ(myapp.downParams, (NetworkOptions{Progress::Download, milliseconds{20000}}));
  EXPECT_EQ(myapp.headers,
            (std::map<std::string, std::string>{{"Content-Type", "application/json"}}));
  EXPECT_EQ(myapp.loadPOpt, (OverlayOptions{Modality::Modal, "fade", milliseconds{200}}));
}

TEST(OneBasedTest, NamesEntriesFromOneAndRefusesOthers) {
  OneBased<std::string> list{"activity", "index", "favorite"};
  EXPECT_EQ(list(1), "activity");
  EXPECT_EQ(list(3), "favorite");
  // Valid positions run from 1 to the size, so with three entries both 0 and 4 throw.
  EXPECT_THROW(list(0), std::out_of_range);
  EXPECT_THROW(list(4), std::out_of_range);
  // positionOf counts from one as well, so its result can go straight back into list(...). A
  // missing entry gives nullopt, not 0.
  EXPECT_EQ(list.positionOf("index"), 2u);
  EXPECT_EQ(list.positionOf("about"), std::nullopt);
  // The call operator returns a reference on a non-const list, so the entry is replaced in place
  // and the search then finds the new text.
  list(2) = "about";
  EXPECT_EQ(list.positionOf("about"), 2u);
  // An empty list has no valid position, so even 1 throws.
  EXPECT_THROW(OneBased<int>{}(1), std::out_of_range);
}

// Both records are filled before the first is changed, so any state they shared would show up in
// the second one.
TEST(MyappInstancesTest, TwoRecordsAreIndependent) {
  Myapp first;
  Myapp second;
  fillMyapp(first, localSettings(), "one");
  fillMyapp(second, localSettings(), "two");
  first.county = "台北市";
  first.reSce.push_back("index");
  EXPECT_EQ(second.county, "高雄市");
  EXPECT_TRUE(second.reSce.empty());
  EXPECT_EQ(second.COUNT_URL, "http://127.0.0.1:8818/v1/meal/test/syssum?User=two");
}

}  // namespace
}  // namespace qinghe::app
