#include "screens/placeholder_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "screens/title_bar.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;

class Placeholders : public testing::ScreenFixture {
 protected:
  // Stands a placeholder in for scene name (every scene of the app is built by now).
  void placeholderFor(const std::string& name, const std::string& title) {
    app().registerScene(name, [title](app::App& a) {
      return std::make_unique<PlaceholderScene>(a, PlaceholderKind::Screen, title);
    });
  }
  // Opens name and taps where the menu button sits in its title bar.
  void openAndTapMenuButton(const std::string& name) {
    app().gotoScene(name);
    advance(100);
    ASSERT_EQ(sceneName(), name);
    tap(20, titleBarHeight(stage()) / 2);
    advance(400);
  }
};

TEST_F(Placeholders, ATopLevelScreenHasItsTitleAndTheMenuButton) {
  answer("countyallDistance", listAnswer(storeRecords(1), "", 1));
  placeholderFor("video_menu", "蔬食頻道");
  boot();
  openAndTapMenuButton("video_menu");
  EXPECT_TRUE(showsText("蔬食頻道"));
  EXPECT_TRUE(showsText("video_menu"));
  EXPECT_EQ(overlayName(), "menu");
}

TEST_F(Placeholders, AnotherScreenHasItsTitleAndNoMenuButton) {
  answer("countyallDistance", listAnswer(storeRecords(1), "", 1));
  boot();
  placeholderFor("some_screen", "某個畫面");
  openAndTapMenuButton("some_screen");
  EXPECT_TRUE(showsText("某個畫面"));
  EXPECT_EQ(app().history().back(), "some_screen");
  EXPECT_EQ(overlayName(), "");
}

}  // namespace
}  // namespace qinghe::screens
