/*
 * Tests the video search screen through a simulated app: text typed into the native field, the
 * done key, the request that goes out and the rows or message drawn from the canned answer.
 * SetUp() opens the screen on top of the video menu. The helpers then expect type() before done(),
 * because done() registers the answer, presses return and lets 300 ms pass. Checks read the
 * recorded requests, the scene's held list and the display tree.
 */
#include "screens/videos/search_video_input.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "engine/display/rect.h"
#include "engine/native/native_ui.h"
#include "screens/title_bar.h"
#include "screens/videos/video_row.h"
#include "tests/screens/support/screen_fixture.h"
#include "tests/screens/support/video_json.h"

namespace qinghe::screens {
namespace {

using nlohmann::json;
using testing::listAnswer;
using testing::videoRecords;

constexpr const char* kSearch = "video/test/SearchVideo/";

class VideoSearch : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    answer("countyallDistance", listAnswer({}, "", 0));
    boot();
    // Thumbnails are not what these tests are about.
    http().succeed("mqdefault.jpg", testing::thumbnailBytes(), {.repeat = engine::Repeat::Always});
    app().gotoScene("video_menu");
    advance(20);
    app::openVideoSearch(app());
    advance(300);
    // A fatal failure in SetUp() keeps the test body from running, so the tests may use scene()
    // without checking the current scene first.
    ASSERT_EQ(sceneName(), "search_video_input");
  }

  // Looks the scene up by name rather than taking the current one, so it also works while
  // video_detail covers it. EXPECT_ is used because the ASSERT_ macros need a function that
  // returns void.
  SearchVideoInputScene& scene() {
    auto* s = dynamic_cast<SearchVideoInputScene*>(app().scenes().scene("search_video_input"));
    EXPECT_NE(s, nullptr);
    return *s;
  }
  engine::NativeUi& native() { return app().native(); }
  engine::TextInput& field() { return *scene().field(); }
  void type(const std::string& text) { native().typeText(text); }
  // The done key, with the answer to the search it sends.
  void done(const std::string& answerBody) {
    answer(kSearch, answerBody);
    native().pressReturn();
    advance(300);
  }
  // Walks two levels: the list content holds batches, and a batch's children count only when they
  // carry the row name. Children of the content that are no group are skipped. Pages of 12 and 2
  // records give 14.
  std::size_t rowCount() {
    std::size_t n = 0;
    const engine::Group& content = scene().list()->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      if (auto* batch = dynamic_cast<const engine::Group*>(content.child(i))) {
        for (std::size_t j = 0; j < batch->numChildren(); ++j)
          n += batch->child(j)->name() == VideoRow::kRowName ? 1 : 0;
      }
    }
    return n;
  }
  bool clearShown() { return scene().clearButton()->visible(); }
  void scrollToEnd() {
    engine::ScrollView& list = *scene().list();
    // Jumps to the end, then drags 100 units upward as a finger would, and leaves 400 ms for a
    // next page to be requested and drawn.
    list.setScrollY(list.maxScrollY());
    drag(160, 400, 160, 300);
    advance(400);
  }
};

TEST_F(VideoSearch, OpensWithTheFieldFocusedInALightGreyBar) {
  ASSERT_NE(scene().field(), nullptr);
  EXPECT_TRUE(field().shown());
  EXPECT_TRUE(field().focused());
  EXPECT_TRUE(scene().editing());
  EXPECT_EQ(field().placeholder(), "請輸入影片名稱");
  EXPECT_DOUBLE_EQ(field().textSize(), 18);
  EXPECT_EQ(field().background(), engine::Background::Off);
  EXPECT_EQ(field().autocorrect(), engine::Autocorrect::Off);
  EXPECT_EQ(field().returnKey(), engine::ReturnKey::Done);
  EXPECT_FALSE(clearShown());
  // The field lies in the bar between the back and clear buttons.
  const double bar = titleBarHeight(stage());
  EXPECT_GE(field().bounds().xMin, kTitleButtonTapWidth);
  EXPECT_LE(field().bounds().xMax, 320 - bar);
  EXPECT_LE(field().bounds().yMax, bar);
  const auto* barRect = dynamic_cast<const engine::Rect*>(scene().view().find("title bar"));
  ASSERT_NE(barRect, nullptr);
  EXPECT_EQ(barRect->fill(), engine::Paint(engine::Color{0, 0, 0, 0.1}));
  EXPECT_NE(scene().view().find("bar shade"), nullptr);
}

TEST_F(VideoSearch, TheDoneKeyWithAnEmptyFieldSendsNothing) {
  native().pressReturn();
  advance(300);
  EXPECT_TRUE(bodiesTo(kSearch).empty());
  EXPECT_FALSE(field().focused());
  EXPECT_EQ(overlayName(), "");
}

TEST_F(VideoSearch, SearchesTheTypedTextAndDrawsVideoRows) {
  type("蛋白質");
  EXPECT_TRUE(clearShown());
  done(listAnswer(videoRecords(3), ""));
  EXPECT_FALSE(field().focused());
  EXPECT_EQ(bodiesTo(kSearch), (std::vector<json>{{{"name", "蛋白質"}}}));
  EXPECT_NE(urlsTo(kSearch)[0].find("?User=test-device"), std::string::npos);
  EXPECT_EQ(urlsTo(kSearch)[0].find("pageToken"), std::string::npos);
  EXPECT_EQ(rowCount(), 3u);
  EXPECT_TRUE(showsText("影片v2"));
  EXPECT_EQ(overlayName(), "");
}

TEST_F(VideoSearch, AQueryWithNoMatchesShowsNoVideos) {
  type("沒有這種影片");
  done(listAnswer({}, ""));
  const engine::Text* text = visibleText("查無影片");
  ASSERT_NE(text, nullptr);
  EXPECT_DOUBLE_EQ(text->style().size, 24);
  EXPECT_EQ(text->style().font, "Roboto-Bold");
  EXPECT_FALSE(showsText("查無資料"));
  EXPECT_EQ(rowCount(), 0u);
}

TEST_F(VideoSearch, RecordsAfterAnEmptyFirstPageTakeThePlaceOfNoVideos) {
  type("素食");
  // No records but a token: the message appears although a further page exists, and reaching the
  // end of the list still asks for it.
  done(listAnswer({}, "p2"));
  ASSERT_TRUE(showsText("查無影片"));
  answer(kSearch, listAnswer(videoRecords(2), ""));
  scrollToEnd();
  EXPECT_EQ(urlsTo(kSearch).size(), 2u);
  EXPECT_EQ(rowCount(), 2u);
  EXPECT_FALSE(showsText("查無影片"));
}

TEST_F(VideoSearch, AFailedSearchShowsNothing) {
  type("素食");
  fail(kSearch);
  native().pressReturn();
  advance(300);
  // A failure must not look like an empty result: no overlay stays, no message about missing
  // videos appears and no alert is raised.
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(rowCount(), 0u);
  EXPECT_FALSE(showsText("查無影片"));
  EXPECT_FALSE(native().currentAlert().has_value());
}

struct LimitCase {
  const char* name;
  std::string accepted;
  std::string extra;
};

class VideoSearchLimit : public VideoSearch, public ::testing::WithParamInterface<LimitCase> {};

// An overlong change is dropped whole, not cut to fit. With 30 characters in place, one more
// leaves the text as it was; 31 pasted into an empty field leave it empty, so the clear button
// stays hidden.
TEST_P(VideoSearchLimit, AChangePastThirtyCharactersIsUndone) {
  const LimitCase& c = GetParam();
  type(c.accepted);
  EXPECT_EQ(field().text(), c.accepted);
  type(c.extra);
  EXPECT_EQ(field().text(), c.accepted);
  EXPECT_EQ(clearShown(), !c.accepted.empty());
}

// The limit counts characters, not bytes: the Chinese text is 30 characters but 90 bytes in UTF-8,
// and the mixed one is 3 * 8 + 6 = 30. The names become test name suffixes, so they keep to
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, VideoSearchLimit,
    ::testing::Values(
        LimitCase{"Chinese", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", "加"},
        LimitCase{"Mixed", "abc素食123abc素食123abc素食123abc素食1", "x"},
        LimitCase{"PastedAtOnce", "",
                  "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoSearch, DoneTwiceOnTheSameTextShowsTheFirstPageOnce) {
  type("素食");
  done(listAnswer(videoRecords(3), "p2"));
  ASSERT_EQ(rowCount(), 3u);
  native().setFocus(scene().field());
  done(listAnswer(videoRecords(3), "p2"));
  // The second press does send again, but its answer replaces the held list: 3 rows, not 6.
  EXPECT_EQ(bodiesTo(kSearch).size(), 2u);
  EXPECT_EQ(rowCount(), 3u);
  EXPECT_EQ(scene().heldList()->result.size(), 3u);
}

TEST_F(VideoSearch, AnyEditAfterResultsClearsThemAndSendsNothingUntilDone) {
  type("素食");
  done(listAnswer(videoRecords(3), "p2"));
  ASSERT_EQ(rowCount(), 3u);
  native().setFocus(scene().field());
  native().pressBackspace();
  EXPECT_EQ(field().text(), "素");
  // Checked with no advance() in between, so the edit itself clears the rows and the held list,
  // without waiting for a new search.
  EXPECT_EQ(rowCount(), 0u);
  EXPECT_FALSE(scene().heldList().has_value());
  advance(300);
  EXPECT_EQ(bodiesTo(kSearch).size(), 1u);
  // With nothing held, the end of the list asks for nothing.
  scrollToEnd();
  EXPECT_EQ(bodiesTo(kSearch).size(), 1u);
}

TEST_F(VideoSearch, TheClearButtonEmptiesTheFieldClearsTheResultsAndKeepsTheKeyboard) {
  type("素食");
  done(listAnswer(videoRecords(3), ""));
  ASSERT_TRUE(clearShown());
  tapOn(*scene().clearButton());
  advance(50);
  EXPECT_EQ(field().text(), "");
  EXPECT_TRUE(field().focused());
  EXPECT_FALSE(clearShown());
  EXPECT_EQ(rowCount(), 0u);
  // Hidden, it takes no taps.
  tapOn(*scene().clearButton());
  EXPECT_TRUE(field().focused());
}

TEST_F(VideoSearch, TwoPagesOfResultsAndAnEmptyTokenEndsThePaging) {
  type("料理");
  done(listAnswer(videoRecords(12), "tok+1/="));
  ASSERT_EQ(rowCount(), 12u);
  answer(kSearch, listAnswer(videoRecords(2, "w"), ""));
  scrollToEnd();
  const auto urls = urlsTo(kSearch);
  ASSERT_EQ(urls.size(), 2u);
  // The token is percent-encoded in the query: + becomes %2B, / becomes %2F and = becomes %3D.
  // Sent raw, a + could be read as a space.
  EXPECT_NE(urls[1].find("&pageToken=tok%2B1%2F%3D"), std::string::npos);
  EXPECT_EQ(bodiesTo(kSearch)[1], (json{{"name", "料理"}}));
  EXPECT_EQ(rowCount(), 14u);
  scrollToEnd();
  EXPECT_EQ(urlsTo(kSearch).size(), 2u);
}

TEST_F(VideoSearch, ComingBackFromAVideoShowsTheResultsAndOpensTheKeyboardAgain) {
  type("素食");
  done(listAnswer(videoRecords(3), ""));
  answer("youtube/v3/videos", testing::youtubeAnswer({}));
  tap(200, titleBarHeight(stage()) + 50);
  advance(300);
  ASSERT_EQ(sceneName(), "video_detail");
  EXPECT_EQ(myapp().videoID, "v1");
  EXPECT_EQ(app().scenes().scene("video_detail")->params()["page"], "search_video_input");
  // The scene lives on beneath the detail screen, so its native field has to be hidden while
  // another screen shows and brought back with its text afterwards.
  EXPECT_FALSE(field().shown());

  backKey();
  advance(400);
  ASSERT_EQ(sceneName(), "search_video_input");
  EXPECT_TRUE(field().shown());
  EXPECT_TRUE(field().focused());
  EXPECT_EQ(field().text(), "素食");
  EXPECT_EQ(rowCount(), 3u);
}

TEST_F(VideoSearch, TheBackButtonLeavesAndTakesTheFieldAway) {
  tapOn(*scene().backButton());
  advance(300);
  EXPECT_EQ(sceneName(), "video_menu");
  EXPECT_FALSE(app().scenes().hasScene("search_video_input"));
  advance(20);
  // The native field must go with its scene, or it would stay on the screen over the menu.
  EXPECT_TRUE(native().fields().empty());
  EXPECT_EQ(native().focus(), nullptr);
}

}  // namespace
}  // namespace qinghe::screens
