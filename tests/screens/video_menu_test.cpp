/*
 * Checks the video menu by acting on the booted app as a user would and reading back the scene,
 * the texts shown and the requests sent. The fixture opens the menu, rowY() turns a category
 * number into a point to touch, and the tests follow a tap from there to the list it opens and
 * back. A test that opens a list registers the search answer first, because the list asks for its
 * page as soon as it opens.
 */
#include "screens/videos/video_menu.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/display/image.h"
#include "screens/title_bar.h"
#include "screens/videos/video_list.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;

constexpr const char* kSearch = "video/test/SearchVideo/";

class VideoMenu : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    answer("countyallDistance", listAnswer({}, "", 0));
    boot();
    app().gotoScene("video_menu");
    advance(20);
    ASSERT_EQ(sceneName(), "video_menu");
  }
  VideoMenuScene& scene() {
    auto* s = dynamic_cast<VideoMenuScene*>(app().scenes().scene("video_menu"));
    EXPECT_NE(s, nullptr);
    return *s;
  }
  // The centre of category row i (from 1).
  double rowY(int i) {
    // Subtracting 0.5 aims at the middle: row 1 lies half a row height below the content's top,
    // row 4 three and a half.
    return scene().list()->contentBounds().yMin + (i - 0.5) * VideoMenuScene::kRowHeight;
  }
};

TEST_F(VideoMenu, ListsTheFourCategoriesWithTheirIconsUnderItsTitle) {
  EXPECT_TRUE(showsText("蔬食頻道"));
  const std::vector<std::string> names = {"料理食譜", "健康資訊", "店家影片", "新聞報導"};
  const std::vector<std::string> icons = {"movie_g.png", "mood_g.png", "home_g.png", "dvr_g.png"};
  const engine::Group& content = scene().list()->content();
  // Fatal, because the loop below reads a child for each expected name.
  ASSERT_EQ(content.numChildren(), 4u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto* row = dynamic_cast<const engine::Group*>(content.child(i));
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->y(), i * VideoMenuScene::kRowHeight);
    const engine::Text* name = visibleText(names[i]);
    ASSERT_NE(name, nullptr) << names[i];
    EXPECT_DOUBLE_EQ(name->style().size, 20);
    // A row may hold further images, so all its children are searched and one match is enough.
    bool hasIcon = false;
    for (std::size_t j = 0; j < row->numChildren(); ++j) {
      if (const auto* icon = dynamic_cast<const engine::Image*>(row->child(j)))
        hasIcon = hasIcon || icon->path().ends_with("images/" + icons[i]);
    }
    EXPECT_TRUE(hasIcon) << icons[i];
  }
  // A top-level screen: the menu button opens the side menu.
  tap(20, titleBarHeight(stage()) / 2);
  advance(400);
  EXPECT_EQ(overlayName(), "menu");
}

TEST_F(VideoMenu, ACategoryOpensItsListAndTheListsBackButtonReturns) {
  answer(kSearch, listAnswer({}, ""));
  tap(160, rowY(4));
  advance(300);
  ASSERT_EQ(sceneName(), "video_list");
  EXPECT_TRUE(showsText("新聞報導"));
  // The category's name is the whole body of the request, and exactly one request is sent.
  EXPECT_EQ(bodiesTo(kSearch), (std::vector<nlohmann::json>{{{"name", "新聞報導"}}}));
  auto* list = dynamic_cast<VideoListScene*>(app().scenes().scene("video_list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->params()["title"], "新聞報導");
  EXPECT_EQ(list->params()["page"], "video_menu");

  tapOn(*list->backButton());
  advance(300);
  EXPECT_EQ(sceneName(), "video_menu");
}

TEST_F(VideoMenu, ADragThatStartsOnACategoryOpensNothing) {
  // Moves 60 units, far enough to count as a drag although it begins on a category.
  drag(160, rowY(1), 160, rowY(1) + 60);
  advance(400);
  EXPECT_EQ(sceneName(), "video_menu");
  EXPECT_TRUE(bodiesTo(kSearch).empty());
  // Five units is still a tap.
  answer(kSearch, listAnswer({}, ""));
  drag(160, rowY(2), 163, rowY(2) + 5, 2);
  advance(300);
  EXPECT_EQ(sceneName(), "video_list");
  EXPECT_TRUE(showsText("健康資訊"));
}

TEST_F(VideoMenu, TheSearchButtonFlashesAndOpensTheVideoSearch) {
  // Pressed and released as separate steps, so that time passes while the finger is down and the
  // flash can be watched.
  press(scene().searchButton()->contentBounds().xMin + 5, 10);
  advance(16);
  release(scene().searchButton()->contentBounds().xMin + 5, 10);
  // The highlight outlasts the touch: it is still full right after the release and gone 60 ms
  // later, before the new scene is checked.
  EXPECT_DOUBLE_EQ(scene().searchButton()->area().alpha(), 1);
  advance(60);
  EXPECT_DOUBLE_EQ(scene().searchButton()->area().alpha(), 0);
  advance(300);
  EXPECT_EQ(sceneName(), "search_video_input");
}

TEST_F(VideoMenu, ShowingHidesTheBanner) {
  // The fixture already stands on the menu, so the test leaves it first; the banner then goes up
  // on another scene and the menu is shown anew.
  app().gotoScene("index");
  advance(300);
  app().showAd(engine::AdKind::Banner);
  app().gotoScene("video_menu");
  advance(20);
  EXPECT_FALSE(testHost().host().recordingAds().shown().has_value());
}

}  // namespace
}  // namespace qinghe::screens
