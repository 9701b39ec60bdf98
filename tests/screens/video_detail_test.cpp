/*
 * Tests the video page and, on iOS, the player it opens. A video record gives the id, the tags and
 * the stores; the YouTube answer gives the title, age, views, duration and description; the
 * thumbnail comes from the temporary directory or from a download. The fixture boots the app,
 * fixes the wall clock and goes through a category's list, so that going back has somewhere to
 * lead. Tests then open the page with scripted answers and check the drawn objects, their
 * positions and the host's log of shares and opened links. The parameterised groups derive from
 * the same fixture and vary the age, tags, layout, bad answers or platform.
 */
#include "screens/videos/video_detail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "engine/display/rect.h"
#include "engine/net/download_file.h"
#include "screens/videos/ios_open_video.h"
#include "screens/videos/video_row.h"
#include "services/records.h"
#include "tests/screens/support/screen_fixture.h"
#include "tests/screens/support/video_json.h"

namespace qinghe::screens {
namespace {

using nlohmann::json;
using std::chrono::hours;
using std::chrono::seconds;
using testing::listAnswer;
using testing::thumbnailBytes;
using testing::thumbnailOf;
using testing::VideoJson;
using testing::youtubeAnswer;
using testing::YoutubeItem;

constexpr const char* kYoutube = "youtube/v3/videos";
constexpr const char* kShareText = "我使用了【青禾坊】App 分享了一則不錯的影片教學給你：";
// Holds the id vid1, the default of both VideoJson and YoutubeItem, so the checks against it fit
// records that keep that id.
constexpr const char* kWatch = "https://www.youtube.com/watch?v=vid1";

// 2020-01-01T00:00:00Z.
const std::chrono::system_clock::time_point kPublished =
    std::chrono::system_clock::from_time_t(1'577'836'800);
// The same moment as kPublished, in the form YouTube sends. Change the two together, or the ages
// below no longer fit.
constexpr const char* kPublishedText = "2020-01-01T00:00:00.000Z";

engine::DeviceInfo deviceOn(engine::Platform platform) {
  // Starts from the default test device, so the rest of the device, such as the id sent to the
  // backend, stays the same on both platforms.
  engine::DeviceInfo info = engine::TestHostOptions{}.device;
  info.platform = platform;
  return info;
}

class VideoDetail : public testing::ScreenFixture {
 protected:
  // The platform has to be known at construction, because the host and the app are built from the
  // device before SetUp() runs.
  explicit VideoDetail(engine::Platform platform = engine::Platform::Android)
      : ScreenFixture(deviceOn(platform)) {}

  void SetUp() override {
    // Store list for `index`, which is loaded during boot().
    answer("countyallDistance", listAnswer({}, "", 0));
    boot();
    // Three days after publication, so a video published at kPublished reads "3 days ago" unless a
    // test sets the clock again before opening the page.
    testHost().clock().setWallTime(kPublished + hours(24 * 3));
    // The page is opened from a category's list, as users reach it.
    answer("video/test/SearchVideo/", listAnswer({}, ""));
    app().gotoScene("video_menu");
    advance(20);
    app::openVideoList(app(), "料理食譜");
    advance(300);
    ASSERT_EQ(sceneName(), "video_list");
  }

  // Opens the page of record; YouTube answers body delayMs later.
  void open(const VideoJson& record, const std::string& body, engine::TimeMs delayMs = 0) {
    // Queued before the page opens, because opening it sends the request. With a delay above 300
    // ms, this returns while the page is still waiting.
    answer(kYoutube, body, delayMs);
    app::openVideoDetail(app(), services::parseVideo(record.toJson()));
    advance(300);
    ASSERT_EQ(sceneName(), "video_detail");
  }
  // The same with the thumbnail already in the temporary directory.
  void open(const VideoJson& record = {}, const YoutubeItem& item = {}) {
    // With the file in place, the picture is there without an answer for a thumbnail download.
    // Tests about the download use the other overload, which writes no file.
    thumbnailFile();
    open(record, youtubeAnswer({item}));
  }
  VideoDetailScene* page() {
    // Null when the scene does not exist. The pointer ends with the scene, so tests ask for the
    // page again after each step.
    return dynamic_cast<VideoDetailScene*>(app().scenes().scene("video_detail"));
  }
  std::vector<const engine::Text*> texts(const std::string& name) {
    std::vector<const engine::Text*> out;
    const engine::Group& content = page()->body()->content();
    // Walks the tree depth first, so texts of the same name come out in the order they were added.
    // The badge tests pair labels and boxes by this order.
    collect(content, name, out);
    return out;
  }
  std::vector<const engine::Rect*> badgeBoxes() {
    std::vector<const engine::Rect*> out;
    const auto* row =
        dynamic_cast<const engine::Group*>(page()->body()->content().find("tag badges"));
    // A missing row gives an empty list, which is what the cases without badges expect. The labels
    // are children of the same row and are skipped because they are not rectangles.
    for (std::size_t i = 0; row != nullptr && i < row->numChildren(); ++i) {
      if (const auto* box = dynamic_cast<const engine::Rect*>(row->child(i))) out.push_back(box);
    }
    return out;
  }
  std::vector<std::string> badgeTexts() {
    std::vector<std::string> out;
    for (const engine::Text* t : texts("tag"))
      out.push_back(t->text());
    return out;
  }
  double top(const std::string& name) {
    // The name must exist in the body; the result is in content units, and a smaller value is
    // higher up.
    return page()->body()->content().find(name)->contentBounds().yMin;
  }
  bool logged(const std::string& line) { return testHost().host().log().contains(line); }
  void thumbnailFile() {
    // An empty string from the write means success. A failed assertion here leaves only this
    // helper, not the calling test, although the test is still marked as failed.
    ASSERT_EQ(engine::writeFileWhole(testHost().host().temp().path(), "vvid1", thumbnailBytes()),
              "");
  }

 private:
  static void collect(const engine::Group& group, const std::string& name,
                      std::vector<const engine::Text*>& out) {
    for (std::size_t i = 0; i < group.numChildren(); ++i) {
      const engine::DisplayObject* child = group.child(i);
      // Texts are matched by name, while groups are searched whatever they are called, so nested
      // texts are found too.
      if (const auto* t = dynamic_cast<const engine::Text*>(child); t && t->name() == name)
        out.push_back(t);
      if (const auto* g = dynamic_cast<const engine::Group*>(child)) collect(*g, name, out);
    }
  }
};

TEST_F(VideoDetail, AsksYouTubeForTheVideoUnderTheLoadingOverlayAndDrawsTheAnswer) {
  thumbnailFile();
  YoutubeItem item;
  item.publishedAt = kPublishedText;
  // With a delay of 200 ms, the look after 100 ms falls inside the wait and the one after 300 ms
  // falls behind it. The page is opened directly here, as open() would run past the first look.
  answer(kYoutube, youtubeAnswer({item}), 200);
  app::openVideoDetail(app(), services::parseVideo(VideoJson{}.toJson()));
  advance(100);
  EXPECT_EQ(overlayName(), "loadProgress");
  const auto urls = urlsTo(kYoutube);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_NE(urls[0].find("videos?part=contentDetails,statistics,snippet&key="), std::string::npos);
  // The id must come last in the URL and be the record's own.
  EXPECT_TRUE(urls[0].ends_with("&id=vid1"));
  advance(200);
  EXPECT_EQ(overlayName(), "");

  EXPECT_TRUE(showsText("香菇素肉燥，十分鐘上桌"));
  // The clock stands three days after publishedAt, and the count 1234567 is grouped in threes.
  EXPECT_TRUE(showsText("3 days ago・1,234,567views"));
  EXPECT_TRUE(showsText("第一行"));
  EXPECT_TRUE(showsText("第二行"));
  // From the answer's PT1H2M3S. The record's own duration, PT5M3S, is not the one shown on the
  // picture.
  EXPECT_TRUE(showsText("1:02:03"));
  EXPECT_EQ(page()->barTitle()->text(), "料理食譜");
  // The picture fills the width at 16:9 under the bar; the body is half the screen high.
  ASSERT_NE(page()->picture(), nullptr);
  // The width of 320 times 9/16 gives 180; the body takes half of the 480 high screen.
  EXPECT_DOUBLE_EQ(page()->picture()->width(), 320);
  EXPECT_DOUBLE_EQ(page()->picture()->height(), 180);
  EXPECT_DOUBLE_EQ(page()->pictureSlot()->y(), titleBarHeight(stage()));
  EXPECT_DOUBLE_EQ(page()->body()->height(), 240);
}

// The age is the distance from publication to the wall clock; the line is the whole text expected
// under the title.
struct InfoCase {
  const char* name;
  std::chrono::system_clock::duration age;
  std::string viewCount;
  std::string line;
};

class VideoDetailInfo : public VideoDetail, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(VideoDetailInfo, ShowsTheAgeAndTheGroupedViews) {
  const InfoCase& c = GetParam();
  // Replaces the time set in SetUp(). It has to come before open(), since the line is written when
  // the answer is drawn.
  testHost().clock().setWallTime(kPublished + c.age);
  YoutubeItem item;
  item.publishedAt = kPublishedText;
  item.viewCount = c.viewCount;
  open({}, item);
  const auto info = texts("video info");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0]->text(), c.line);
  EXPECT_DOUBLE_EQ(info[0]->style().size, 12);
}

// 45 seconds count as 0 minutes. 725 days are a little less than two years of 365 days, yet read
// "2 years", so the age is not simply cut down to full years. With an empty view count, the
// separator and the word "views" go as well, and just the age remains.
INSTANTIATE_TEST_SUITE_P(
    Ages, VideoDetailInfo,
    ::testing::Values(InfoCase{"Seconds", seconds(45), "999", "0 minute ago・999views"},
                      InfoCase{"Days", hours(24 * 3), "1000", "3 days ago・1,000views"},
                      InfoCase{"Years", hours(24 * 725), "1234567", "2 years ago・1,234,567views"},
                      InfoCase{"NoViewCount", hours(2), "", "2 hours ago"}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent tagname is a case of its own: the key is then left out of the record. The title is the
// expected text of the bar.
struct TagCase {
  const char* name;
  std::optional<std::vector<std::string>> tagname;
  std::vector<std::string> badges;
  std::string title;
};

class VideoDetailTags : public VideoDetail, public ::testing::WithParamInterface<TagCase> {};

TEST_P(VideoDetailTags, EveryTagButTheLastIsABadgeAndTheLastIsTheTitle) {
  const TagCase& c = GetParam();
  VideoJson record;
  record.tagname = c.tagname;
  open(record);
  // The last tag is taken as the title and must not appear among the badges; a single tag
  // therefore gives a title and no badge.
  EXPECT_EQ(badgeTexts(), c.badges);
  EXPECT_EQ(page()->barTitle()->text(), c.title);
  const auto boxes = badgeBoxes();
  // The loops below index boxes, labels and colours together, so the count is settled first.
  ASSERT_EQ(boxes.size(), c.badges.size());
  const auto& palette = myapp().kindColor;
  const auto labels = texts("tag");
  // Nine colours are used, counted from 1: index 0 takes colour 1, index 8 takes colour 9, and
  // index 9 takes colour 1 again.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Badge i takes colour i; the tenth starts over.
    EXPECT_EQ(boxes[i]->fill(), engine::Paint(palette(i % 9 + 1))) << "badge " << i + 1;
    // The box is 10 wider than its text, and it must stay within margins of 12 on both sides of
    // the 320 wide screen.
    EXPECT_DOUBLE_EQ(boxes[i]->width(), labels[i]->textWidth() + 10);
    const engine::Bounds b = boxes[i]->contentBounds();
    EXPECT_GE(b.xMin, 12);
    EXPECT_LE(b.xMax, 320 - 12);
  }
  // Badges flow 5 apart and wrap 25 lower at 12 in.
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    // Compares a badge with the one before it. The same top means the same line, where the gap is
    // 5; otherwise the badge must have started a new line at the left margin.
    const engine::Bounds prev = boxes[i - 1]->contentBounds();
    const engine::Bounds b = boxes[i]->contentBounds();
    if (b.yMin == prev.yMin) {
      EXPECT_DOUBLE_EQ(b.xMin, prev.xMax + 5);
    } else {
      EXPECT_DOUBLE_EQ(b.yMin, prev.yMin + 25);
      EXPECT_DOUBLE_EQ(b.xMin, 12);
    }
  }
}

// "Eleven" leaves ten badges, enough to go once round the nine colours. "None" has no tag to use
// as a title, so the bar stays empty.
INSTANTIATE_TEST_SUITE_P(
    Tagnames, VideoDetailTags,
    ::testing::Values(TagCase{"None", std::nullopt, {}, ""},
                      TagCase{"One", {{"料理食譜"}}, {}, "料理食譜"},
                      TagCase{"Two", {{"素食", "料理食譜"}}, {"素食"}, "料理食譜"},
                      TagCase{"Eleven",
                              {{"素食", "家常菜", "營養", "蔬食生活", "店家", "在地美食", "新聞",
                                "趨勢", "全素", "蛋奶素", "料理食譜"}},
                              {"素食", "家常菜", "營養", "蔬食生活", "店家", "在地美食", "新聞",
                               "趨勢", "全素", "蛋奶素"},
                              "料理食譜"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoDetail, BadgesLevelWithTheStoreLinkEndBeforeIt) {
  VideoJson record;
  record.stores = {"s1"};
  // Eight badges remain once the last tag has become the title, enough to press against the link
  // on the right.
  record.tagname = std::vector<std::string>{"素食",     "家常菜", "營養", "蔬食生活", "店家",
                                            "在地美食", "新聞",   "趨勢", "料理食譜"};
  open(record);
  ASSERT_NE(page()->storeLink(), nullptr);
  // The link spans 238 to 308: its right edge is the 12 margin, and it is 70 wide.
  const engine::Bounds note = page()->storeLink()->contentBounds();
  EXPECT_DOUBLE_EQ(note.xMax, 320 - 12);
  EXPECT_DOUBLE_EQ(note.width(), 70);
  const auto boxes = badgeBoxes();
  EXPECT_DOUBLE_EQ(boxes.front()->contentBounds().yMin, note.yMin);
  for (const engine::Rect* box : boxes) {
    const engine::Bounds b = box->contentBounds();
    // Badges that begin above the bottom of the link share its height and must end 5 before it, at
    // 233. Badges further down may use the full width.
    if (b.yMin < note.yMax) {
      EXPECT_LE(b.xMax, note.xMin - 5);
    }
  }
  // The heading stands below both.
  EXPECT_GE(top("description heading"), note.yMax);
  EXPECT_GE(top("description heading"), boxes.back()->contentBounds().yMax + 15);
}

// Says which of the two optional parts stands between the info line and the description.
struct HeadingCase {
  const char* name;
  bool badges;
  bool store;
};

class VideoDetailHeading : public VideoDetail, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(VideoDetailHeading, TheDescriptionMovesUpUnderWhatIsThere) {
  const HeadingCase& c = GetParam();
  VideoJson record;
  // One tag alone becomes the title, so it makes no badge; the second tag is what brings the badge
  // row.
  record.tagname = c.badges ? std::vector<std::string>{"素食", "料理食譜"}
                            : std::vector<std::string>{"料理食譜"};
  if (c.store) record.stores = {"s1"};
  open(record);
  EXPECT_EQ(page()->storeLink() != nullptr, c.store);
  const double info = page()->body()->content().find("video info")->contentBounds().yMax;
  const double heading = top("description heading");
  // The store link decides first: with both parts present and a single badge, the heading is
  // placed 5 below the link. Without it, the heading stands 15 below the last badge, or 10 below
  // the info line if there are no badges either.
  if (c.store) {
    EXPECT_NEAR(heading, page()->storeLink()->contentBounds().yMax + 5, 0.01);
  } else if (c.badges) {
    EXPECT_NEAR(heading, badgeBoxes().back()->contentBounds().yMax + 15, 0.01);
  } else {
    EXPECT_NEAR(heading, info + 10, 0.01);
  }
}

// Covers the four combinations of the two flags.
INSTANTIATE_TEST_SUITE_P(Layouts, VideoDetailHeading,
                         ::testing::Values(HeadingCase{"InfoLineOnly", false, false},
                                           HeadingCase{"Badges", true, false},
                                           HeadingCase{"StoreLink", false, true},
                                           HeadingCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoDetail, AnEmptyDescriptionShowsNothingButThePlaceholderLine) {
  YoutubeItem item;
  item.description = "";
  open({}, item);
  EXPECT_TRUE(showsText("說明"));
  const auto lines = texts("description line");
  // The placeholder is a description line like the others and the only one, so an empty
  // description must not leave an empty line beside it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->text(), "無");
  EXPECT_GT(lines[0]->contentBounds().yMin, top("description heading"));
}

TEST_F(VideoDetail, DescriptionLinesAreSplitAtLineBreaks) {
  YoutubeItem item;
  // Splitting gives four pieces, two of them empty: the one between the two breaks and the one
  // after the last. Empty pieces make no line, so two are expected.
  item.description = "第一行\n\n第三行\n";
  open({}, item);
  const auto lines = texts("description line");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->text(), "第一行");
  EXPECT_EQ(lines[1]->text(), "第三行");
  EXPECT_DOUBLE_EQ(lines[0]->style().size, 14);
  // The wrap width is 260, the content width less 60.
  EXPECT_DOUBLE_EQ(lines[0]->style().wrapWidth, 320 - 60);
}

TEST_F(VideoDetail, TheStoreLinkOpensTheFirstStoreAndItsBackReturnsHere) {
  VideoJson record;
  // With two stores, only the first may be opened.
  record.stores = {"s7", "s8"};
  open(record);
  // Answers the detail page's own request with an empty list; the test is about the parameters it
  // is given and the way back.
  answer("InsidePages/s7", listAnswer({}));
  tapOn(*page()->storeLink());
  advance(300);
  EXPECT_EQ(sceneName(), "store_detail");
  const auto* store = app().scenes().scene("store_detail");
  EXPECT_EQ(store->params()["key"], "s7");
  // The page parameter names this scene, and the back key on the store page is expected to return
  // to it.
  EXPECT_EQ(store->params()["page"], "video_detail");
  backKey();
  advance(400);
  EXPECT_EQ(sceneName(), "video_detail");
  // No second YouTube answer was queued, so the title can only come from what the page already
  // had.
  EXPECT_TRUE(showsText("香菇素肉燥，十分鐘上桌"));
}

TEST_F(VideoDetail, WithoutAStoreThereIsNoLink) {
  open();
  // The default record has no stores, so the link object must not exist at all, rather than be
  // hidden.
  EXPECT_EQ(page()->storeLink(), nullptr);
}

TEST_F(VideoDetail, APlaceholderTakesNoTouchesAndADownloadedPictureBecomesPlayable) {
  // The delay outlasts the 300 ms inside open(), so the placeholder is still standing at the first
  // checks.
  http().succeed(thumbnailOf("vid1"), thumbnailBytes(), {.delayMs = 500});
  open({}, youtubeAnswer({YoutubeItem{}}));
  ASSERT_NE(page()->pictureSlot()->find("placeholder"), nullptr);
  EXPECT_EQ(page()->picture(), nullptr);
  EXPECT_FALSE(showsText("1:02:03"));
  // Clears the log so that the next check sees what this tap did and nothing earlier.
  testHost().host().log().clear();
  tapOn(*page()->pictureSlot());
  EXPECT_FALSE(logged(std::string("openURL ") + kWatch));

  // By now more than 500 ms have passed since the page opened, so the download has arrived. The
  // picture takes taps and the duration appears along with it.
  advance(500);
  ASSERT_NE(page()->picture(), nullptr);
  EXPECT_TRUE(showsText("1:02:03"));
  tapOn(*page()->picture());
  EXPECT_TRUE(logged(std::string("openURL ") + kWatch));
  EXPECT_EQ(sceneName(), "video_detail");
}

TEST_F(VideoDetail, AFailedThumbnailDownloadAlertsAndKeepsThePlaceholder) {
  // No file is written beforehand, so the page has to download the thumbnail and meets this
  // failure.
  fail(thumbnailOf("vid1"));
  open({}, youtubeAnswer({YoutubeItem{}}));
  const auto alert = app().native().currentAlert();
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "訊息");
  EXPECT_EQ(alert->message, "網路異常,請稍候再次嘗試");
  EXPECT_EQ(alert->buttons, (std::vector<std::string>{"是"}));
  // The alert is closed before the page is checked, to show that the placeholder is still there
  // once the user has answered.
  app().native().pressAlertButton("是");
  advance(16);
  EXPECT_NE(page()->pictureSlot()->find("placeholder"), nullptr);
  EXPECT_EQ(page()->picture(), nullptr);
  EXPECT_FALSE(showsText("1:02:03"));
  // The rest of the page is there.
  EXPECT_TRUE(showsText("說明"));
}

// Carries a whole HTTP response, because these cases need a transport error or a status of their
// own.
struct BadAnswer {
  const char* name;
  engine::HttpResponse response;
};

class VideoDetailBadAnswer : public VideoDetail, public ::testing::WithParamInterface<BadAnswer> {};

TEST_P(VideoDetailBadAnswer, BringsTheNetworkAlertAndLeavesAnEmptyPageThatStillWorks) {
  http().answer(kYoutube, GetParam().response);
  app::openVideoDetail(app(), services::parseVideo(VideoJson{}.toJson()));
  advance(300);
  ASSERT_EQ(sceneName(), "video_detail");
  EXPECT_EQ(overlayName(), "");
  const auto alert = app().native().currentAlert();
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "訊息");
  EXPECT_EQ(alert->message, "網路異常,請稍候再次嘗試");
  app().native().pressAlertButton("是");
  advance(16);
  // Neither the picture nor the body is created without a video, and so no thumbnail is asked for.
  EXPECT_EQ(page()->pictureSlot(), nullptr);
  EXPECT_EQ(page()->body(), nullptr);
  EXPECT_TRUE(http().requestsTo(thumbnailOf("vid1")).empty());

  testHost().host().log().clear();
  tapOn(*page()->shareButton());
  // Sharing still works because its link needs only the record's id, not the YouTube answer.
  EXPECT_TRUE(logged(std::string("share ") + kShareText + " | " + kWatch));
  tapOn(*page()->backButton());
  advance(300);
  EXPECT_EQ(sceneName(), "video_list");
}

// The four answers fail at different points: the connection, the status with an error object, the
// JSON text, and valid JSON that has no `items` key.
INSTANTIATE_TEST_SUITE_P(
    Answers, VideoDetailBadAnswer,
    ::testing::Values(
        BadAnswer{"NoConnection", {.isError = true, .errorMessage = "timed out"}},
        BadAnswer{"ErrorObject",
                  {.status = 403,
                   .body = R"({"error":{"code":403,"message":"quotaExceeded","errors":[]}})"}},
        BadAnswer{"NotJson", {.status = 200, .body = "<html>503</html>"}},
        BadAnswer{"NoItems", {.status = 200, .body = R"({"kind":"youtube#videoListResponse"})"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoDetail, AnAnswerWithoutItemsLeavesThePageEmptyWithoutAMessage) {
  // Here `items` is present but empty, which is a proper answer for an unknown video. It brings no
  // alert, unlike an answer that lacks the key. The bar title stays empty too, although the record
  // has tags.
  open({}, youtubeAnswer({}));
  EXPECT_FALSE(app().native().currentAlert().has_value());
  EXPECT_EQ(page()->pictureSlot(), nullptr);
  EXPECT_EQ(page()->barTitle()->text(), "");
  EXPECT_EQ(overlayName(), "");
}

TEST_F(VideoDetail, LeavingBeforeYouTubeAnswersCancelsTheRequest) {
  // The delay is much longer than the steps below, so the request is still open when the page is
  // left.
  answer(kYoutube, youtubeAnswer({YoutubeItem{}}), 2000);
  app::openVideoDetail(app(), services::parseVideo(VideoJson{}.toJson()));
  advance(300);
  ASSERT_TRUE(page()->loading());
  backKey();
  advance(300);
  EXPECT_EQ(sceneName(), "video_list");
  EXPECT_FALSE(app().scenes().hasScene("video_detail"));
  // Nothing may remain pending once the scene is gone.
  EXPECT_EQ(http().pending(), 0u);
  // Runs past the time at which the answer was due, to catch an alert or a crash from a late
  // callback into the removed page.
  advance(2000);
  EXPECT_FALSE(app().native().currentAlert().has_value());
}

TEST_F(VideoDetail, OpeningThePageHidesTheBanner) {
  app().showAd(engine::AdKind::Banner);
  // Confirms that the banner really was up, as the last check would otherwise pass without the
  // page doing anything.
  ASSERT_TRUE(testHost().host().recordingAds().shown().has_value());
  open();
  EXPECT_FALSE(testHost().host().recordingAds().shown().has_value());
}

struct PlatformCase {
  const char* name;
  engine::Platform platform;
};

class VideoDetailPlatform : public VideoDetail, public ::testing::WithParamInterface<PlatformCase> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can already be
  // used here.
  VideoDetailPlatform() : VideoDetail(GetParam().platform) {}
};

TEST_P(VideoDetailPlatform, PlaysAndSharesThePlatformsWay) {
  open();
  testHost().host().log().clear();
  tapOn(*page()->shareButton());
  // The share sheet's two items, or the pop-up's message and its one link.
  EXPECT_EQ(testHost().host().log().lines(),
            (std::vector<std::string>{std::string("share ") + kShareText + " | " + kWatch}));

  tapOn(*page()->picture());
  advance(300);
  // On iOS the picture leads to a scene inside the app with a web view on the watch address, and
  // no link is handed to the system. On Android the link is handed over and the page stays where
  // it is.
  if (GetParam().platform == engine::Platform::IOS) {
    EXPECT_FALSE(logged(std::string("openURL ") + kWatch));
    ASSERT_EQ(sceneName(), "ios_open_video");
    auto* player = dynamic_cast<IosOpenVideoScene*>(app().scenes().scene("ios_open_video"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->webView()->lastUrl(), kWatch);
    EXPECT_EQ(app().history().back(), "ios_open_video");
    // Its back returns to the page, whose back returns to the list.
    tapOn(*player->backButton());
    advance(300);
    EXPECT_EQ(sceneName(), "video_detail");
    // Going back removes the player scene, so a later tap on the picture would build a new one.
    EXPECT_FALSE(app().scenes().hasScene("ios_open_video"));
    tapOn(*page()->backButton());
    advance(300);
    EXPECT_EQ(sceneName(), "video_list");
  } else {
    EXPECT_TRUE(logged(std::string("openURL ") + kWatch));
    EXPECT_EQ(sceneName(), "video_detail");
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, VideoDetailPlatform,
                         ::testing::Values(PlatformCase{"Android", engine::Platform::Android},
                                           PlatformCase{"iOS", engine::Platform::IOS}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixed to iOS, since the platform test above finds the player scene opened there and not on
// Android.
class VideoPlayer : public VideoDetail {
 protected:
  VideoPlayer() : VideoDetail(engine::Platform::IOS) {}
};

TEST_F(VideoPlayer, ItsWebViewFillsTheScreenBelowTheBarAndHidesUnderOverlays) {
  open();
  tapOn(*page()->picture());
  advance(300);
  auto* player = dynamic_cast<IosOpenVideoScene*>(app().scenes().scene("ios_open_video"));
  ASSERT_NE(player, nullptr);
  engine::WebView& web = *player->webView();
  const double bar = titleBarHeight(stage());
  // The web view covers the screen from the lower edge of the bar to 480, over the full width,
  // leaving the back button free.
  EXPECT_DOUBLE_EQ(web.bounds().yMin, bar);
  EXPECT_DOUBLE_EQ(web.bounds().yMax, 480);
  EXPECT_DOUBLE_EQ(web.width(), 320);
  EXPECT_TRUE(web.shown());
  // A native web view is not part of the drawn stage and would cover an overlay, so it has to be
  // hidden while one is up and shown again afterwards.
  app().showLoading();
  advance(300);
  EXPECT_FALSE(web.shown());
  app().hideLoading();
  advance(50);
  EXPECT_TRUE(web.shown());
  // The back key goes back as its button does.
  backKey();
  advance(300);
  EXPECT_EQ(sceneName(), "video_detail");
  // Leaving the scene must also take down the native view; otherwise it would stay on top of the
  // video page.
  EXPECT_TRUE(app().native().webViews().empty());
}

}  // namespace
}  // namespace qinghe::screens
