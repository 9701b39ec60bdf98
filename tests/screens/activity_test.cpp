/*
 * Runs the activity list, its detail panel and the web page behind the panel's link on a test host
 * with queued HTTP answers. Each test queues the list and picture answers first, opens the list
 * through index, and then steps the clock to watch downloads, fades and page requests happen.
 * Pictures travel from a download into the temporary directory and from there into the tiles, so
 * tests tell their state by the path a tile shows. To open the list afresh within one test, the
 * scene is left for index and then removed; a scene that is merely left keeps its tiles and scroll
 * position. The panel fixture builds on the list fixture, because the panel is opened from a
 * tile's info control.
 */
#include "screens/activities/activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "app/state/text_code.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/net/download_file.h"
#include "screens/activities/activity_detail.h"
#include "screens/activities/activity_model.h"
#include "screens/activities/webview.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;

// kList and kPictures are parts of URLs. They serve both to queue answers and to look up the
// requests made, so kPictures covers every picture while a longer fragment picks out one.
constexpr const char* kList = "activity/test";
constexpr const char* kPictures = "image/test/";
constexpr const char* kAddress = "高雄市左營區博愛二路100號";

nlohmann::json activityJson(const std::string& name, const std::string& image) {
  return {{"name", name},
          {"image", image},
          {"startdate", "2015-08-01"},
          {"enddate", "2015-08-31"},
          {"datatime", "每日 10:00-18:00"},
          {"address", kAddress},
          {"url", "https://example.com/" + name},
          {"phone", "07-1234567"}};
}

// n activities named prefix + 1 .. prefix + n, with the pictures prefix + k + ".jpg".
std::vector<nlohmann::json> activities(int n, const std::string& prefix = "a") {
  std::vector<nlohmann::json> out;
  for (int k = 1; k <= n; ++k)
    out.push_back(activityJson(prefix + std::to_string(k), prefix + std::to_string(k) + ".jpg"));
  return out;
}

// Every picture download gets the bytes of this one file from the source tree, whatever name it is
// stored under. If the file can't be opened, the result is an empty string.
std::string pictureBytes() {
  std::ifstream in(std::string(QINGHE_SOURCE_DIR) + "/images/info_g.png", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Activities : public testing::ScreenFixture {
 protected:
  // Boots to `index` and opens the activity list; the list's answers are up to the test.
  void openList() {
    // The test must have queued its answers by now, since the list is asked for in here. The 20 ms
    // are enough for an answer without delay to arrive and be laid out.
    boot();
    app().gotoScene("activity");
    advance(20);
    ASSERT_EQ(sceneName(), "activity");
  }
  // Looked up on each call because tests remove the scene and open a new one; a reference kept
  // across that would dangle.
  ActivityScene& scene() {
    auto* s = dynamic_cast<ActivityScene*>(app().scenes().scene("activity"));
    EXPECT_NE(s, nullptr);
    return *s;
  }
  // Every tile in the list, in list order.
  std::vector<engine::Group*> tiles() {
    // Tiles sit two levels down: the content holds groups, and the groups hold tiles among other
    // things. A child that isn't a group gives a null batch, which the inner loop's condition
    // skips, and the name check drops groups that aren't tiles.
    std::vector<engine::Group*> out;
    const engine::Group& content = scene().list()->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      const auto* batch = dynamic_cast<const engine::Group*>(content.child(i));
      for (std::size_t j = 0; batch != nullptr && j < batch->numChildren(); ++j) {
        auto* tile = dynamic_cast<engine::Group*>(batch->child(j));
        if (tile != nullptr && tile->name() == ActivityModel::kTileName) out.push_back(tile);
      }
    }
    return out;
  }
  // What tile k (from 1) shows in its picture box.
  const engine::Image& picture(std::size_t k) {
    // Takes k from 1, so the index is k - 1, and at() throws if there is no such tile. The first
    // child of the picture box is what it shows at this moment.
    auto* slot = dynamic_cast<engine::Group*>(tiles().at(k - 1)->find(ActivityModel::kPictureName));
    return *dynamic_cast<const engine::Image*>(slot->child(0));
  }
  // Compares the end of the path, since the image's path has a directory in front of the
  // placeholder's name.
  bool showsPlaceholder(std::size_t k) {
    return picture(k).path().ends_with(ActivityModel::kPlaceholder);
  }
  std::string tempPath(const std::string& file) { return testHost().host().temp().pathOf(file); }
  void tapInfo(std::size_t k) { tapOn(*tiles().at(k - 1)->find(ActivityModel::kInfoName)); }
  // One call serves any number of downloads because the answer repeats. A delay gives the test
  // time to see the placeholder first.
  void answerPictures(engine::TimeMs delayMs = 0) {
    http().succeed(kPictures, pictureBytes(),
                   engine::AnswerOptions{.delayMs = delayMs, .repeat = engine::Repeat::Always});
  }
  // Scrolls the list to its end and pushes on, which asks for the next page.
  void scrollToEnd() {
    // Setting the scroll position brings the last row into view, and the 100-point upward drag at
    // the end is the push that triggers the request. The 400 ms cover the answer and the settling
    // of the list.
    engine::ScrollView& list = *scene().list();
    list.setScrollY(list.maxScrollY());
    drag(160, 300, 160, 200);
    advance(400);
  }
  // Null as long as no picture has been opened, which tests use to show that a tap didn't get
  // through.
  engine::Scene* viewer() { return app().scenes().scene("bull_img"); }
  bool logged(const std::string& line) { return testHost().host().log().contains(line); }
};

struct LayoutCase {
  int firstPage;
  int secondPage;
};

TEST_F(Activities, TilesFillTwoColumnsAndTheRowsOfAFurtherPageContinueBelow) {
  // On 320 x 480: tiles 145 x 120, the left column from x 10, the right one from 165, rows 130
  // apart from y 10.
  boot();
  answerPictures();
  // With 9 + 4 the first page ends in a half-filled row, so tile 10, the first of the second page,
  // must take the right column at 10 + 130 * 4 = 530. With 10 + 3 the second page starts a new
  // row. With 1 + 2 the first page doesn't fill the screen and the next one must still be fetched.
  for (const LayoutCase& c : {LayoutCase{9, 4}, LayoutCase{10, 3}, LayoutCase{1, 2}}) {
    SCOPED_TRACE(std::to_string(c.firstPage) + " + " + std::to_string(c.secondPage));
    // Answers are handed out in the order queued. The token "p2" in the first makes the list ask
    // for the second, whose empty token ends it.
    answer(kList, listAnswer(activities(c.firstPage, "a"), "p2", c.firstPage + c.secondPage));
    answer(kList, listAnswer(activities(c.secondPage, "b"), "", 99));
    app().gotoScene("activity");
    advance(20);
    scrollToEnd();
    const std::vector<engine::Group*> all = tiles();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(c.firstPage + c.secondPage));
    // Where the content's origin lies now; subtracting it takes the scrolling out of the tile
    // positions.
    const double top = scene().list()->content().localToContent(0, 0).y;
    for (std::size_t n = 1; n <= all.size(); ++n) {
      const engine::Bounds b = all[n - 1]->contentBounds();
      EXPECT_DOUBLE_EQ(b.xMin, n % 2 == 1 ? 10 : 165) << n;
      EXPECT_DOUBLE_EQ(b.width(), 145) << n;
      EXPECT_DOUBLE_EQ(b.height(), 120) << n;
      // The integer division comes before the conversion, so tiles 1 and 2 share row 0 and tile 3
      // starts row 1 at 140.
      EXPECT_DOUBLE_EQ(b.yMin - top, 10 + 130 * static_cast<double>((n - 1) / 2)) << n;
    }
    // The list is left before it is removed, and removed so that the next case builds a new one
    // with its own two pages.
    app().gotoScene("index");
    app().scenes().removeScene("activity");
  }
}

TEST_F(Activities, APictureAlreadyInTheTemporaryDirectoryFadesInWithoutADownload) {
  // Pictures are kept as "v" plus their name, so this is the file the list will look for when it
  // meets kept.jpg. An empty result from the write means success.
  ASSERT_EQ(engine::writeFileWhole(testHost().host().temp().path(), "vkept.jpg", pictureBytes()),
            "");
  answerPictures(100);
  answer(kList,
         listAnswer({activityJson("留著", "kept.jpg"), activityJson("新的", "new.jpg")}, "", 2));
  openList();

  EXPECT_EQ(picture(1).path(), tempPath("vkept.jpg"));
  // About 20 ms in, the stored picture is still fading in. The placeholder next to it stands at
  // full strength, as its download takes 100 ms.
  EXPECT_LT(picture(1).alpha(), 1);
  EXPECT_TRUE(showsPlaceholder(2));
  EXPECT_DOUBLE_EQ(picture(2).alpha(), 1);
  const auto downloads = http().requestsTo(kPictures);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_NE(downloads[0].url.find("image/test/new.jpg?User=test-device"), std::string::npos);
  EXPECT_EQ(downloads[0].fileName, "vnew.jpg");
  EXPECT_EQ(downloads[0].timeoutMs, 20000);

  // Long enough for the rest of the download and a whole fade after it.
  advance(ActivityModel::kFadeInMs + 100);
  EXPECT_DOUBLE_EQ(picture(1).alpha(), 1);
  EXPECT_EQ(picture(2).path(), tempPath("vnew.jpg"));
  EXPECT_DOUBLE_EQ(picture(2).alpha(), 1);

  // Next visit: both files are there, nothing is fetched.
  app().gotoScene("index");
  app().scenes().removeScene("activity");
  answer(kList,
         listAnswer({activityJson("留著", "kept.jpg"), activityJson("新的", "new.jpg")}, "", 2));
  app().gotoScene("activity");
  advance(20);
  EXPECT_EQ(picture(2).path(), tempPath("vnew.jpg"));
  // Still the one request of the first visit, since the log of requests runs through the whole
  // test.
  EXPECT_EQ(http().requestsTo(kPictures).size(), 1u);
}

// Three tiles fail, so one alert is up and two wait behind it. Each press on the button closes one
// and brings up the next, and after the third none is left.
TEST_F(Activities, EachFailedDownloadBringsItsOwnAlertAndTheTileStillOpens) {
  http().fail(kPictures, "offline", engine::AnswerOptions{.repeat = engine::Repeat::Always});
  answer(kList, listAnswer(activities(3), "", 3));
  openList();

  const engine::NativeUi& ui = testHost().host().native();
  ASSERT_TRUE(ui.currentAlert().has_value());
  EXPECT_EQ(ui.currentAlert()->title, "訊息");
  EXPECT_EQ(ui.currentAlert()->message, "網路異常,請稍候再次嘗試");
  EXPECT_EQ(ui.currentAlert()->buttons, std::vector<std::string>{"是"});
  EXPECT_EQ(ui.queuedAlerts(), 2u);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(testHost().host().native().pressAlertButton("是"));
  EXPECT_FALSE(ui.currentAlert().has_value());
  for (std::size_t k = 1; k <= 3; ++k)
    EXPECT_TRUE(showsPlaceholder(k)) << k;

  tapInfo(2);
  EXPECT_EQ(overlayName(), "activityDetail");
  app().scenes().hideOverlay();
  advance(300);
  tapOn(*tiles()[1]);
  advance(300);
  ASSERT_EQ(sceneName(), "bull_img");
  // The viewer is given the stored file's name even though the download failed and no such file
  // was written.
  EXPECT_EQ(viewer()->params()["picIndex"], "va2.jpg");
}

TEST_F(Activities, AnActivityWithoutAPictureKeepsThePlaceholderAndFetchesNothing) {
  answer(kList, listAnswer({activityJson("沒有圖", "")}, "", 1));
  openList();
  advance(100);
  EXPECT_TRUE(showsPlaceholder(1));
  EXPECT_TRUE(http().requestsTo(kPictures).empty());
  EXPECT_FALSE(testHost().host().native().currentAlert().has_value());
  // Without a picture name a tap on the tile opens no viewer, unlike a tile whose download failed.
  // The info control works all the same.
  tapOn(*tiles()[0]);
  advance(300);
  EXPECT_EQ(sceneName(), "activity");
  tapInfo(1);
  EXPECT_EQ(overlayName(), "activityDetail");
}

// Two tiles want the same picture and each sends its own request. The answers come 50, 200 and 400
// ms after the requests, and the checks fall at about 80, 280 and 480 ms. At 80 the first answer
// has filled tiles 1 and 3 together, at 280 the second has changed nothing, and at 480 tile 2 has
// its own picture.
TEST_F(Activities, ADownloadFillsEveryTileOfItsBatchThatHasThatPicture) {
  http().succeed("image/test/same.jpg", pictureBytes(), engine::AnswerOptions{.delayMs = 50});
  http().succeed("image/test/same.jpg", pictureBytes(), engine::AnswerOptions{.delayMs = 200});
  http().succeed("image/test/other.jpg", pictureBytes(), engine::AnswerOptions{.delayMs = 400});
  answer(kList, listAnswer({activityJson("一", "same.jpg"), activityJson("二", "other.jpg"),
                            activityJson("三", "same.jpg")},
                           "", 3));
  openList();
  EXPECT_EQ(http().requestsTo("image/test/same.jpg").size(), 2u);

  advance(60);
  EXPECT_EQ(picture(1).path(), tempPath("vsame.jpg"));
  EXPECT_EQ(picture(3).path(), tempPath("vsame.jpg"));
  EXPECT_TRUE(showsPlaceholder(2));

  advance(200);
  EXPECT_EQ(picture(1).path(), tempPath("vsame.jpg"));
  EXPECT_EQ(picture(3).path(), tempPath("vsame.jpg"));
  EXPECT_TRUE(showsPlaceholder(2));
  advance(200);
  EXPECT_EQ(picture(2).path(), tempPath("vother.jpg"));
}

TEST_F(Activities, ShowingHidesTheBanner) {
  boot();
  app().showAd(engine::AdKind::Banner);
  // Makes sure there is a banner to hide, or the last check would pass without showing anything.
  ASSERT_TRUE(testHost().host().recordingAds().shown().has_value());
  answer(kList, listAnswer({}, "", 0));
  app().gotoScene("activity");
  advance(20);
  EXPECT_FALSE(testHost().host().recordingAds().shown().has_value());
}

struct CountCase {
  std::string answer;
  std::string count;
  bool noData;
};

TEST_F(Activities, TheTitleCarriesTheCountOfTheFirstPage) {
  // The count is the total the answer states, not the number of activities in it: 2 activities
  // with a total of 12 read " - 12筆". A total of 0 is shown and comes with the no-data text, while
  // an answer without a total leaves the count empty.
  const std::vector<CountCase> cases = {
      {listAnswer(activities(2), "", 12), " - 12筆", false},
      {listAnswer({}, "", 0), " - 0筆", true},
      {listAnswer(activities(1), ""), "", false},
  };
  boot();
  answerPictures();
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.answer);
    answer(kList, c.answer);
    app().gotoScene("activity");
    advance(20);
    EXPECT_TRUE(showsText("近期活動"));
    EXPECT_EQ(scene().countText()->text(), c.count);
    EXPECT_EQ(showsText("查無資料"), c.noData);
    app().gotoScene("index");
    app().scenes().removeScene("activity");
  }
}

TEST_F(Activities, FurtherPagesCarryTheTokenAndKeepTheFirstCount) {
  answerPictures();
  // The token has characters with a meaning in URLs, to show that it is encoded: "tok+/=" must be
  // sent as tok%2B%2F%3D.
  answer(kList, listAnswer(activities(10, "a"), "tok+/=", 12));
  openList();
  const std::vector<std::string> first = urlsTo(kList);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], myapp().ACTIVITY_LIST_URL);
  EXPECT_TRUE(first[0].ends_with("activity/test?User=test-device"));

  // The total of 99 differs on purpose, so that a title updated by the second page would be
  // noticed.
  answer(kList, listAnswer(activities(2, "b"), "", 99));
  scrollToEnd();
  const std::vector<std::string> urls = urlsTo(kList);
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[1], myapp().ACTIVITY_LIST_URL + "&pageToken=tok%2B%2F%3D");
  EXPECT_EQ(scene().countText()->text(), " - 12筆");
  EXPECT_EQ(scene().heldList()->result.size(), 12u);
  EXPECT_EQ(tiles().size(), 12u);

  // The last page had no token.
  scrollToEnd();
  EXPECT_EQ(urlsTo(kList).size(), 2u);
}

TEST_F(Activities, AFailedPageKeepsWhatIsShownAndAsksForTheSameTokenAgain) {
  answerPictures();
  fail(kList);
  openList();
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(scene().countText()->text(), "");
  EXPECT_TRUE(tiles().empty());
  EXPECT_FALSE(testHost().host().native().currentAlert().has_value());
  scrollToEnd();
  // After a failed first page, pushing at the end of the empty list sends no further request.
  EXPECT_EQ(urlsTo(kList).size(), 1u);

  app().gotoScene("index");
  app().scenes().removeScene("activity");
  // On the second visit the further page fails once and then succeeds. Counting the failed first
  // visit, the requests are: 0 the failed page, 1 the first page, 2 the failed further page, 3 its
  // repeat. Hence 2 and 3 must be equal, token included.
  answer(kList, listAnswer(activities(10), "p2", 14));
  fail(kList);
  answer(kList, listAnswer(activities(4, "b"), "", 14));
  app().gotoScene("activity");
  advance(20);
  scrollToEnd();
  EXPECT_EQ(tiles().size(), 10u);
  EXPECT_EQ(overlayName(), "");
  scrollToEnd();
  const std::vector<std::string> urls = urlsTo(kList);
  ASSERT_EQ(urls.size(), 4u);
  EXPECT_EQ(urls[2], urls[3]);
  EXPECT_EQ(tiles().size(), 14u);
}

TEST_F(Activities, ATileOfAFurtherPageOpensTheViewerForItsOwnActivity) {
  answerPictures(50);
  answer(kList, listAnswer(activities(10, "a"), "p2", 12));
  answer(kList, listAnswer(activities(2, "b"), "", 12));
  openList();
  scrollToEnd();
  advance(ActivityModel::kFadeInMs + 100);
  ASSERT_EQ(picture(12).path(), tempPath("vb2.jpg"));

  // Index 11 is tile 12, the second activity of the second page. A lookup by position in the first
  // page would give a2 instead of b2.
  tapOn(*tiles()[11]);
  advance(300);
  ASSERT_EQ(sceneName(), "bull_img");
  const engine::SceneParams& params = viewer()->params();
  EXPECT_EQ(params["picIndex"], "vb2.jpg");
  EXPECT_EQ(params["imgTable"], nlohmann::json::array({"vb2.jpg"}));
  // Positions in imgTable count from 1, and the table holds this one picture.
  EXPECT_EQ(params["index"], 1);
}

TEST_F(Activities, ADragThatStartsOnATileScrollsAndOpensNothing) {
  answerPictures();
  answer(kList, listAnswer(activities(12), "", 12));
  openList();
  const engine::Bounds b = tiles()[2]->contentBounds();
  // Starts in the middle of the third tile, which is 120 high, and moves up 120 points, so both
  // the tile and the list see the touch. The list must win it.
  drag(b.xMin + 40, b.yMin + 60, b.xMin + 40, b.yMin - 60);
  advance(600);
  EXPECT_GT(scene().list()->scrollY(), 0);
  EXPECT_EQ(sceneName(), "activity");
  EXPECT_EQ(overlayName(), "");
}

TEST_F(Activities, AnswersAfterTheScreenHasGoneTouchNothing) {
  // The downloads fail after 300 ms, when the screen has been gone for most of that time. With the
  // screen still there, each failure would have raised an alert.
  http().fail(kPictures, "offline",
              engine::AnswerOptions{.delayMs = 300, .repeat = engine::Repeat::Always});
  answer(kList, listAnswer(activities(4), "", 4));
  openList();
  ASSERT_EQ(tiles().size(), 4u);
  app().gotoScene("index");
  app().scenes().removeScene("activity");
  advance(500);
  EXPECT_FALSE(testHost().host().native().currentAlert().has_value());
}

// The detail panel.

struct DatesCase {
  std::string start, end, year, dates;
};

// The year line comes from the start date even if the end falls in the next year. Months and days
// keep their digits as given, so "8-1" becomes "8/1" without zeros, and two empty dates leave just
// the separator.
TEST(ActivityDates, SplitAtTheDashAndShowOnlyTheStartYear) {
  const std::vector<DatesCase> cases = {
      {"2015-08-01", "2015-08-31", "2015/", "08/01 - 08/31"},
      {"2015-12-28", "2016-01-03", "2015/", "12/28 - 01/03"},
      {"2015-8-1", "2015-8-9", "2015/", "8/1 - 8/9"},
      // Not year-month-day: no year, the date as it comes.
      {"2015/08/01", "2015-08-31", "", "2015/08/01 - 08/31"},
      {"", "", "", " - "},
  };
  for (const DatesCase& c : cases) {
    const ActivityDates d = activityDates(c.start, c.end);
    EXPECT_EQ(d.yearLine, c.year) << c.start;
    EXPECT_EQ(d.dateLine, c.dates) << c.start;
  }
}

class ActivityPanel : public Activities {
 protected:
  // Opens the list with one activity and its panel, and waits until the panel has come to rest.
  void openPanel(nlohmann::json record = activityJson("蔬食市集", "m.jpg")) {
    // The last wait is needed because the panel draws its lines once it has come to rest; before
    // that there is no link or button to tap.
    answerPictures();
    answer(kList, listAnswer({std::move(record)}, "", 1));
    openList();
    tapInfo(1);
    ASSERT_EQ(overlayName(), "activityDetail");
    advance(ActivityDetailScene::kEnterMs + 20);
  }
  // Reads the current overlay, so it is meant for the time while the panel is open.
  ActivityDetailScene& panel() {
    auto* p = dynamic_cast<ActivityDetailScene*>(app().scenes().overlay());
    EXPECT_NE(p, nullptr);
    return *p;
  }
};

TEST_F(ActivityPanel, EntersFromAboveOvershootingAndThenDrawsItsLines) {
  answerPictures();
  answer(kList, listAnswer({activityJson("蔬食市集", "m.jpg")}, "", 1));
  openList();
  tapInfo(1);
  ASSERT_EQ(overlayName(), "activityDetail");
  EXPECT_TRUE(myapp().showOverlay);
  // It starts above the top edge.
  EXPECT_LT(panel().panel()->y(), 0);
  EXPECT_FALSE(showsText("2015/"));

  // The greatest y seen, which is the lowest point on the screen. Sampling every 10 ms catches the
  // overshoot: the panel must pass 240, the middle of the 480-point screen, before it rests
  // exactly there.
  double lowest = 0;
  for (int t = 0; t < 500; t += 10) {
    advance(10);
    lowest = std::max(lowest, panel().panel()->y());
  }
  advance(20);
  EXPECT_GT(lowest, 240);
  EXPECT_DOUBLE_EQ(panel().panel()->y(), 240);
  const engine::Bounds b = panel().panel()->contentBounds();
  EXPECT_DOUBLE_EQ(b.width(), 320 - 80);
  // The panel is 80 points narrower than the screen and about 282.35 high.
  EXPECT_NEAR(b.height(), 480 / 1.7, 1e-9);

  for (const char* text : {"蔬食市集", "2015/", "08/01 - 08/31", "每日 10:00-18:00", kAddress,
                           "活動官網：", "https://example.com/蔬食市集", "07-1234567"})
    EXPECT_TRUE(showsText(text)) << text;
  EXPECT_EQ(visibleText("每日 10:00-18:00")->style().color, myapp().mainColor3);
  EXPECT_EQ(visibleText("08/01 - 08/31")->style().color, myapp().mainColor);
  EXPECT_EQ(panel().link()->style().color, myapp().mainColor1);
}

TEST_F(ActivityPanel, TheMapButtonShowsTheAddressCutToSevenAndOpensItInAMapApp) {
  openPanel();
  // With the argument 7, subString keeps the eight characters 高雄市左營區博愛 and adds three dots. The
  // shortening is for display; the map app gets the whole address, URL-encoded.
  EXPECT_EQ(panel().mapText()->text(), "高雄市左營區博愛...");
  EXPECT_EQ(panel().mapText()->text(), app::textCode::subString(kAddress, 7));
  tapOn(*panel().mapButton());
  EXPECT_TRUE(logged("openURL geo:0,0?q=" + app::textCode::urlencode(kAddress)));
  EXPECT_EQ(overlayName(), "activityDetail");
}

TEST_F(ActivityPanel, TheCallAlertDialsOnlyOnYes) {
  openPanel();
  tapOn(*panel().callButton());
  const engine::NativeUi& ui = testHost().host().native();
  ASSERT_TRUE(ui.currentAlert().has_value());
  EXPECT_EQ(ui.currentAlert()->title, "提示");
  EXPECT_EQ(ui.currentAlert()->message, "撥打07-1234567?");
  EXPECT_EQ(ui.currentAlert()->buttons, (std::vector<std::string>{"是", "否"}));

  // The refusal has to be tried first: logged() searches the whole log, so a call made earlier
  // would still be found.
  testHost().host().native().pressAlertButton("否");
  advance(20);
  EXPECT_FALSE(logged("openURL tel:07-1234567"));
  EXPECT_EQ(overlayName(), "activityDetail");

  tapOn(*panel().callButton());
  testHost().host().native().pressAlertButton("是");
  advance(20);
  EXPECT_TRUE(logged("openURL tel:07-1234567"));
  EXPECT_EQ(overlayName(), "activityDetail");
}

TEST_F(ActivityPanel, AnEmptyPhoneReadsUnfilledAndCallsNothing) {
  nlohmann::json record = activityJson("蔬食市集", "m.jpg");
  // The empty number shows a text in its place, and the call button then asks nothing.
  record["phone"] = "";
  openPanel(record);
  EXPECT_TRUE(showsText("未填寫"));
  tapOn(*panel().callButton());
  EXPECT_FALSE(testHost().host().native().currentAlert().has_value());
}

TEST_F(ActivityPanel, TheDimLayerAndThePanelTakeTapsAndKeepThePanelOpen) {
  openPanel();
  const engine::Bounds b = panel().panel()->contentBounds();
  // Three points lie on the dim layer near the screen's edges and one just inside the panel's
  // corner. A tap that got through could open a tile below, so the viewer is checked too.
  for (const engine::Point p : {engine::Point{5, 5}, engine::Point{5, 470}, engine::Point{315, 240},
                                engine::Point{b.xMin + 15, b.yMin + 15}}) {
    tap(p.x, p.y);
    advance(300);
    EXPECT_EQ(overlayName(), "activityDetail") << p.x << "," << p.y;
    EXPECT_EQ(sceneName(), "activity");
  }
  EXPECT_EQ(viewer(), nullptr);
}

TEST_F(ActivityPanel, TheCloseButtonAndTheBackKeyCloseIt) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "back key" : "close button");
    // The first round boots and opens the panel. The second can't boot again, so it replaces the
    // list within the running app; the picture answers repeat and need no new call.
    if (app().scenes().hasScene("activity")) {
      app().gotoScene("index");
      app().scenes().removeScene("activity");
      answer(kList, listAnswer({activityJson("蔬食市集", "m.jpg")}, "", 1));
      app().gotoScene("activity");
      advance(20);
      tapInfo(1);
      advance(ActivityDetailScene::kEnterMs + 20);
    } else {
      openPanel();
    }
    if (byKey)
      backKey();
    else
      tapOn(*panel().closeButton());
    advance(ActivityDetailScene::kFadeMs + 100);
    EXPECT_EQ(overlayName(), "");
    EXPECT_FALSE(myapp().showOverlay);
    EXPECT_EQ(sceneName(), "activity");
  }
}

struct BackCase {
  const char* name;
  bool byKey;
};

TEST_F(ActivityPanel, TheLinkOpensTheWebPageAndBackReturnsToTheListAsItWas) {
  for (const BackCase& c : {BackCase{"back control", false}, BackCase{"back key", true}}) {
    SCOPED_TRACE(c.name);
    // Only the first round builds the list. In the second it must still be there from before, as
    // going back from the web page keeps it.
    if (!app().scenes().hasScene("activity")) {
      answerPictures();
      answer(kList, listAnswer(activities(12), "", 12));
      if (sceneName().empty()) boot();
      app().gotoScene("activity");
      advance(20);
    }
    // At this position tile 5, in the third row at 270, is on the screen at about 170. The value
    // is checked again after the return to show that the list wasn't rebuilt.
    scene().list()->setScrollY(100);
    tapInfo(5);
    advance(ActivityDetailScene::kEnterMs + 20);
    tapOn(*panel().link());
    advance(300);
    ASSERT_EQ(sceneName(), "webview");
    EXPECT_EQ(overlayName(), "");
    EXPECT_FALSE(myapp().showOverlay);
    auto* page = dynamic_cast<WebViewScene*>(app().scenes().scene("webview"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->webView()->lastUrl(), "https://example.com/a5");
    EXPECT_TRUE(page->webView()->shown());
    EXPECT_EQ(app().history().back(), "webview");

    if (c.byKey)
      backKey();
    else
      tapOn(*page->backButton());
    advance(300);
    EXPECT_EQ(sceneName(), "activity");
    EXPECT_EQ(overlayName(), "");
    // Leaving the page removes its scene and the native web view with it, so none is left over.
    EXPECT_FALSE(app().scenes().hasScene("webview"));
    EXPECT_TRUE(testHost().host().native().webViews().empty());
    EXPECT_EQ(app().history().back(), "activity");
    EXPECT_DOUBLE_EQ(scene().list()->scrollY(), 100);
  }
}

// Any overlay would do; the loading one is the easiest to raise and lower. The view must go while
// it is up and come back by itself afterwards.
TEST_F(Activities, TheWebViewHidesUnderAnOverlay) {
  boot();
  app::openWebPage(app(), "https://example.com/page");
  advance(300);
  auto* page = dynamic_cast<WebViewScene*>(app().scenes().scene("webview"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->webView()->shown());
  app().showLoading();
  advance(20);
  EXPECT_FALSE(page->webView()->shown());
  app().hideLoading();
  advance(20);
  EXPECT_TRUE(page->webView()->shown());
}

}  // namespace
}  // namespace qinghe::screens
