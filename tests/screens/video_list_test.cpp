/*
 * Drives the video list scene inside a test host: each test registers canned HTTP answers, acts on
 * the app by taps, drags and passing time, then inspects the display tree and the recorded
 * requests. The fixture boots to the video menu, and open() goes on from there to the list. An
 * answer has to be registered before the step that sends its request. The row helpers read the
 * tree afresh at each call, so they show the state after the latest advance(). Thumbnail files lie
 * in the host's temporary directory, which ties the list, the detail page and later visits
 * together within one test.
 */
#include "screens/videos/video_list.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "app/state/text_code.h"
#include "engine/display/image.h"
#include "engine/net/download_file.h"
#include "screens/videos/video_detail.h"
#include "screens/videos/video_row.h"
#include "tests/screens/support/screen_fixture.h"
#include "tests/screens/support/video_json.h"

namespace qinghe::screens {
namespace {

using nlohmann::json;
using testing::listAnswer;
using testing::thumbnailBytes;
using testing::thumbnailOf;
using testing::VideoJson;
using testing::videoRecords;

// A fragment of the address, used both to register answers and to pick out recorded requests,
// whose full addresses go on with a query such as "?User=test-device".
constexpr const char* kSearch = "video/test/SearchVideo/";

class VideoList : public testing::ScreenFixture {
 protected:
  // A fatal failure here keeps the test body from running, so each test can rely on starting at
  // the menu.
  void SetUp() override {
    answer("countyallDistance", listAnswer({}, "", 0));
    boot();
    app().gotoScene("video_menu");
    advance(20);
    ASSERT_EQ(sceneName(), "video_menu");
  }

  // Opens the list of category from the menu; the first page answers with page.
  void open(const std::string& page, const std::string& category = "料理食譜") {
    // The answer must be in place before the scene opens, because opening the list sends the first
    // request.
    answer(kSearch, page);
    app::openVideoList(app(), category);
    // Delays given to downloads count against these 300 ms: one of 100 ms has ended when open()
    // returns, one of 500 ms is still running.
    advance(300);
    // A failed ASSERT leaves open() but not the test that called it.
    ASSERT_EQ(sceneName(), "video_list");
  }

  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns a reference.
  VideoListScene& scene() {
    auto* s = dynamic_cast<VideoListScene*>(app().scenes().scene("video_list"));
    EXPECT_NE(s, nullptr);
    return *s;
  }
  // The rows shown, in order.
  std::vector<engine::Group*> rows() {
    // The tree has two levels: the content holds one group per drawn batch, and the rows are
    // children of those groups. Other children are passed over by type and name. A child that is
    // no group gives a null batch, which the loop condition tests before it touches the batch.
    std::vector<engine::Group*> out;
    const engine::Group& content = scene().list()->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      auto* batch = dynamic_cast<engine::Group*>(content.child(i));
      for (std::size_t j = 0; batch != nullptr && j < batch->numChildren(); ++j) {
        auto* row = dynamic_cast<engine::Group*>(batch->child(j));
        if (row != nullptr && row->name() == VideoRow::kRowName) out.push_back(row);
      }
    }
    return out;
  }
  // Positions count from 1. A position past the last row throws from at(), and so does 0, which
  // wraps round to a huge index.
  engine::Group& row(std::size_t position) { return *rows().at(position - 1); }
  // Null means that the row shows no placeholder at the moment. The tests use this, here and in
  // picture() and badge(), to check what is absent as well as what is shown.
  engine::Image* placeholder(std::size_t position) {
    return dynamic_cast<engine::Image*>(row(position).find("placeholder"));
  }
  engine::Image* picture(std::size_t position) {
    return dynamic_cast<engine::Image*>(row(position).find("picture"));
  }
  engine::Text* badge(std::size_t position) {
    return dynamic_cast<engine::Text*>(row(position).find("duration"));
  }
  std::string tempPath(const std::string& file) { return testHost().host().temp().pathOf(file); }
  // Counts requests sent, whatever became of them: a download that fails counts as one too.
  std::size_t downloadsOf(const std::string& videoId) {
    return http().requestsTo(thumbnailOf(videoId)).size();
  }
  // Jumps to the last offset, then drags a finger from y 400 up to 300, so that the end is reached
  // by a touch as well. The 400 ms afterwards leave time for the next page to arrive and be drawn.
  void scrollToEnd() {
    engine::ScrollView& list = *scene().list();
    list.setScrollY(list.maxScrollY());
    drag(160, 400, 160, 300);
    advance(400);
  }
};

// How the thumbnail stands when the list opens: already in the temporary directory, absent but
// downloadable, or absent with a download that fails.
enum class Thumbnail { Present, Missing, DownloadFails };

struct ThumbnailCase {
  const char* name;
  Thumbnail file;
  // Requests expected for the thumbnail of vid1. The test looks into the request's details just
  // when this is 1.
  std::size_t downloads;
  // After the download has ended and the fade is over.
  bool pictureShown;
  bool placeholderShown;
};

// The fixture already is a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class VideoListThumbnail : public VideoList, public ::testing::WithParamInterface<ThumbnailCase> {};

TEST_P(VideoListThumbnail, FollowsTheThumbnailRule) {
  const ThumbnailCase& c = GetParam();
  switch (c.file) {
    case Thumbnail::Present:
      // The file name is "v" followed by the video id, the same name a download is saved under.
      // With the file there under that name, the list has to show it without a request.
      ASSERT_EQ(engine::writeFileWhole(testHost().host().temp().path(), "vvid1", thumbnailBytes()),
                "");
      break;
    case Thumbnail::Missing:
      // The download ends 100 ms after it is sent, well within open(), and the further 400 ms let
      // the fade run out.
      http().succeed(thumbnailOf("vid1"), thumbnailBytes(), {.delayMs = 100});
      break;
    case Thumbnail::DownloadFails:
      http().fail(thumbnailOf("vid1"), "timed out", {.delayMs = 100});
      break;
  }
  open(listAnswer({VideoJson{}.toJson()}));
  advance(400);
  EXPECT_EQ(downloadsOf("vid1"), c.downloads);
  // Guards the index below: in the case with the file present there is no request to look at.
  if (c.downloads == 1) {
    const auto sent = http().requestsTo(thumbnailOf("vid1"))[0];
    EXPECT_TRUE(sent.isDownload);
    EXPECT_EQ(sent.fileName, "vvid1");
    EXPECT_EQ(sent.directory, testHost().host().temp().path());
    EXPECT_EQ(sent.timeoutMs, 20000);
  }
  EXPECT_EQ(picture(1) != nullptr, c.pictureShown);
  if (c.pictureShown) {
    EXPECT_EQ(picture(1)->path(), tempPath("vvid1"));
    // The fade acts on the picture's parent, so the opacity is read there and not on the image
    // itself.
    EXPECT_DOUBLE_EQ(picture(1)->parent()->alpha(), 1);
    ASSERT_NE(badge(1), nullptr);
    EXPECT_EQ(badge(1)->text(), "5:03");
  } else {
    EXPECT_EQ(badge(1), nullptr);
  }
  EXPECT_EQ(placeholder(1) != nullptr, c.placeholderShown);
  if (c.placeholderShown) {
    EXPECT_TRUE(placeholder(1)->path().ends_with("images/noVideo.png"));
  }
  // The list never alerts.
  EXPECT_FALSE(app().native().currentAlert().has_value());
}

// The last argument turns each case's name into the test's suffix, as in
// FollowsTheThumbnailRule/FilePresent. Such names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Files, VideoListThumbnail,
    ::testing::Values(ThumbnailCase{"FilePresent", Thumbnail::Present, 0, true, false},
                      ThumbnailCase{"FileMissing", Thumbnail::Missing, 1, true, false},
                      ThumbnailCase{"DownloadFailed", Thumbnail::DownloadFails, 1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoList, TheDurationBadgeComesWithThePicture) {
  // The 500 ms delay outlasts the 300 ms of open(), so the first checks see the row while its
  // download is still running.
  http().succeed(thumbnailOf("vid1"), thumbnailBytes(), {.delayMs = 500});
  VideoJson v;
  // An ISO 8601 duration of 1 hour, 2 minutes and 3 seconds. The badge pads minutes and seconds to
  // two digits once there are hours, which gives 1:02:03.
  v.duration = "PT1H2M3S";
  open(listAnswer({v.toJson()}));
  // Downloading: the placeholder, no badge.
  ASSERT_NE(placeholder(1), nullptr);
  EXPECT_EQ(picture(1), nullptr);
  EXPECT_EQ(badge(1), nullptr);
  EXPECT_FALSE(showsText("1:02:03"));

  // Now 600 ms have passed since opening, about 100 ms after the download ended: the fade has
  // begun but is not over, so picture and placeholder are both in the tree. The next 300 ms finish
  // it and the placeholder is removed.
  advance(300);
  // The picture fades in over the placeholder with its badge.
  ASSERT_NE(picture(1), nullptr);
  ASSERT_NE(badge(1), nullptr);
  EXPECT_EQ(badge(1)->text(), "1:02:03");
  EXPECT_LT(picture(1)->parent()->alpha(), 1);
  EXPECT_NE(placeholder(1), nullptr);
  advance(300);
  EXPECT_DOUBLE_EQ(picture(1)->parent()->alpha(), 1);
  EXPECT_EQ(placeholder(1), nullptr);
  EXPECT_TRUE(showsText("1:02:03"));
}

TEST_F(VideoList, ARowShowsTheTitleCutTo35AndThePresenter) {
  // The fragment fits the thumbnails of both rows, and Repeat::Always lets the one answer serve
  // both requests.
  http().succeed("mqdefault.jpg", thumbnailBytes(), {.repeat = engine::Repeat::Always});
  VideoJson longTitle;
  longTitle.title = std::string("示範食譜：") +
                    "香菇素肉燥香菇素肉燥香菇素肉燥香菇素肉燥香菇素肉燥香菇素肉燥香菇素肉燥";
  VideoJson shortTitle;
  shortTitle.videoId = "vid2";
  shortTitle.title = "三杯杏鮑菇";
  shortTitle.teacher = "示範主廚 王青";
  open(listAnswer({longTitle.toJson(), shortTitle.toJson()}));

  const auto* title = dynamic_cast<engine::Text*>(row(1).find("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), app::textCode::subString(longTitle.title, 35));
  EXPECT_TRUE(title->text().ends_with("..."));
  // The limit of 35 is not a strict bound on the result: the part kept counts 36 and the three
  // dots add 3, 39 in all.
  EXPECT_EQ(app::textCode::countStringLen(title->text()), 36u + 3u);
  EXPECT_TRUE(showsText("三杯杏鮑菇"));
  EXPECT_TRUE(showsText("示範主廚 王青"));
  EXPECT_TRUE(showsText("示範老師 林小禾"));

  // Rows follow every 92 units from 10, the thumbnail 1.5 times as wide as the row is high.
  EXPECT_DOUBLE_EQ(row(1).y(), 10);
  EXPECT_DOUBLE_EQ(row(2).y(), 102);
  advance(400);
  // 80 high times 1.5 gives 120 wide. With rows 92 apart, 12 units stay free between one row and
  // the next.
  EXPECT_DOUBLE_EQ(picture(2)->width(), 120);
  EXPECT_DOUBLE_EQ(picture(2)->height(), 80);
}

TEST_F(VideoList, PagesFollowAtTheEndWithTheEncodedTokenAndDrawOnlyTheirOwnRows) {
  open(listAnswer(videoRecords(12), "p+2/="), "新聞報導");
  ASSERT_EQ(rows().size(), 12u);
  // Keeps the addresses of the first page's rows. Finding the same objects later shows that the
  // second page was added beside them and not drawn by rebuilding the list.
  const std::vector<engine::Group*> first = rows();
  const auto bodies = bodiesTo(kSearch);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], (json{{"name", "新聞報導"}}));
  EXPECT_EQ(urlsTo(kSearch)[0].find("pageToken"), std::string::npos);
  EXPECT_NE(urlsTo(kSearch)[0].find("?User=test-device"), std::string::npos);

  answer(kSearch, listAnswer(videoRecords(5, "w"), ""));
  scrollToEnd();
  ASSERT_EQ(urlsTo(kSearch).size(), 2u);
  // The token "p+2/=" has to be percent-encoded: + becomes %2B, / becomes %2F and = becomes %3D.
  // An unencoded + in a query is commonly read as a space, which would change the token.
  EXPECT_NE(urlsTo(kSearch)[1].find("?User=test-device&pageToken=p%2B2%2F%3D"), std::string::npos);
  EXPECT_EQ(bodiesTo(kSearch)[1], (json{{"name", "新聞報導"}}));
  ASSERT_EQ(rows().size(), 17u);
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(rows()[i], first[i]) << "row " << i + 1 << " was rebuilt";
  // Row 13 goes on below the first twelve, at 10 + 12 * 92 = 1114, although it belongs to another
  // batch.
  EXPECT_DOUBLE_EQ(row(13).y(), 10 + 12 * 92);
  // The held data grows along with the rows: 12 records from the first page and 5 from the second.
  EXPECT_EQ(scene().heldList()->result.size(), 17u);

  // The empty token ends the paging.
  scrollToEnd();
  EXPECT_EQ(urlsTo(kSearch).size(), 2u);
}

TEST_F(VideoList, ACategoryWithoutVideosShowsOnlyNoData) {
  open(listAnswer({}, ""));
  EXPECT_TRUE(showsText("查無資料"));
  EXPECT_TRUE(rows().empty());
  // No overlay may remain on top once the empty answer has been handled.
  EXPECT_EQ(overlayName(), "");
}

TEST_F(VideoList, AFailedPageKeepsTheListAndTheNextEndAsksForItAgain) {
  open(listAnswer(videoRecords(12), "p2"));
  // Replaces the answer for the next page, so the first request succeeded and the second one
  // fails.
  fail(kSearch);
  scrollToEnd();
  EXPECT_EQ(rows().size(), 12u);
  EXPECT_EQ(overlayName(), "");
  answer(kSearch, listAnswer(videoRecords(1, "w"), ""));
  scrollToEnd();
  // One request for the first page, one that failed and one repeated. The failure must leave the
  // token as it was, because the third request asks for p2 again.
  EXPECT_EQ(urlsTo(kSearch).size(), 3u);
  EXPECT_NE(urlsTo(kSearch)[2].find("pageToken=p2"), std::string::npos);
  EXPECT_EQ(rows().size(), 13u);
}

TEST_F(VideoList, ATappedRowSetsVideoIDBeforeThePageIsMade) {
  VideoJson bare;
  bare.videoId = "v3";
  // Leaves the key out of the record. The detail page's data must then lack it too, as checked
  // below, and not carry a null in its place.
  bare.tagname.reset();
  open(listAnswer({videoRecords(2)[0], videoRecords(2)[1], bare.toJson()}));
  // Comes 100 ms late while just 20 ms pass after the tap, so the page is examined before its own
  // answer arrives.
  answer("youtube/v3/videos", testing::youtubeAnswer({}), 100);
  tapOn(*row(3).find("row area"));
  advance(20);
  ASSERT_EQ(sceneName(), "video_detail");
  EXPECT_EQ(myapp().videoID, "v3");
  auto* detail = dynamic_cast<VideoDetailScene*>(app().scenes().scene("video_detail"));
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->videoId(), "v3");
  EXPECT_EQ(detail->params()["page"], "video_list");
  EXPECT_EQ(detail->params()["data"]["videoId"], "v3");
  EXPECT_FALSE(detail->params()["data"].contains("tagname"));
  // The id in this address shows that videoID was already set when the detail page sent its
  // request.
  const auto youtube = urlsTo("youtube/v3/videos");
  ASSERT_EQ(youtube.size(), 1u);
  EXPECT_TRUE(youtube[0].ends_with("&id=v3"));
  // The list stays as it was beneath.
  EXPECT_TRUE(app().scenes().hasScene("video_list"));
}

TEST_F(VideoList, ADragOnARowScrollsAndOpensNothing) {
  open(listAnswer(videoRecords(12), ""));
  // Starts 40 units below the top of row 2, the middle of a row 80 high, so the finger goes down
  // on something that would react to a tap.
  const double y = row(2).contentBounds().yMin + 40;
  drag(160, y, 160, y - 120);
  advance(400);
  EXPECT_EQ(sceneName(), "video_list");
  EXPECT_GT(scene().list()->scrollY(), 0);
  // A tap on a row sets videoID, so its being unset shows that the drag was not taken for a tap as
  // well.
  EXPECT_FALSE(myapp().videoID.has_value());
}

TEST_F(VideoList, RecordsReadTolerantly) {
  // No tagname, an empty mname, a number for a title, no duration.
  const json odd = {{"videoId", "odd"}, {"title", 42}, {"mname", json::array()}};
  // Here mname is a string instead of an array and there is no title. The row must still be made
  // and show its teacher.
  const json stray = {{"videoId", "stray"}, {"teacher", "示範頻道"}, {"mname", "none"}};
  http().succeed(thumbnailOf("odd"), thumbnailBytes());
  open(listAnswer({odd, stray}));
  advance(400);
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_TRUE(showsText("42"));
  EXPECT_TRUE(showsText("示範頻道"));
  // A duration that converts to nothing draws no badge.
  EXPECT_NE(picture(1), nullptr);
  EXPECT_EQ(badge(1), nullptr);
}

TEST_F(VideoList, AThumbnailIsNeverDownloadedTwice) {
  // The same video twice in one page, then again on the page it opens.
  http().succeed(thumbnailOf("vid1"), thumbnailBytes(), {.delayMs = 1000});
  VideoJson v;
  open(listAnswer({v.toJson(), v.toJson()}));
  answer("youtube/v3/videos", testing::youtubeAnswer({testing::YoutubeItem{}}));
  tapOn(*row(1).find("row area"));
  // About 400 ms have passed since the list opened, so the detail page needs a file that is still
  // on its way and must wait for it instead of asking again. The next 1200 ms take the clock past
  // the end of the download.
  advance(100);
  ASSERT_EQ(sceneName(), "video_detail");
  advance(1200);
  EXPECT_EQ(downloadsOf("vid1"), 1u);
  auto* detail = dynamic_cast<VideoDetailScene*>(app().scenes().scene("video_detail"));
  ASSERT_NE(detail, nullptr);
  ASSERT_NE(detail->picture(), nullptr);
  EXPECT_EQ(detail->picture()->path(), tempPath("vvid1"));

  // Back on the list both rows show the picture; a new visit reads the file.
  backKey();
  advance(400);
  ASSERT_EQ(sceneName(), "video_list");
  EXPECT_NE(picture(1), nullptr);
  EXPECT_NE(picture(2), nullptr);
  // The second press leaves the list for the menu, so the list opened next is a new one and finds
  // the file on disk.
  backKey();
  advance(400);
  open(listAnswer({v.toJson()}));
  EXPECT_NE(picture(1), nullptr);
  EXPECT_EQ(downloadsOf("vid1"), 1u);
}

TEST_F(VideoList, TheBackButtonReturnsToTheMenuAndDropsTheList) {
  open(listAnswer(videoRecords(1)), "新聞報導");
  EXPECT_TRUE(showsText("新聞報導"));
  EXPECT_EQ(app().history(), (std::vector<std::string>{"index", "video_menu", "video_list"}));
  tapOn(*scene().backButton());
  advance(300);
  EXPECT_EQ(sceneName(), "video_menu");
  // Going back drops the list, whereas opening a detail page over it keeps it.
  EXPECT_FALSE(app().scenes().hasScene("video_list"));
  EXPECT_EQ(app().history(), (std::vector<std::string>{"index", "video_menu"}));
}

TEST_F(VideoList, ShowingHidesTheBanner) {
  app().showAd(engine::AdKind::Banner);
  // Makes sure that a banner is up first; otherwise the last check would pass without the list
  // having hidden anything.
  ASSERT_TRUE(testHost().host().recordingAds().shown().has_value());
  open(listAnswer({}));
  EXPECT_FALSE(testHost().host().recordingAds().shown().has_value());
}

}  // namespace
}  // namespace qinghe::screens
