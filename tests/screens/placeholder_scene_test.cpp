#include "screens/placeholder_scene.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/title_bar.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;

class Placeholders : public testing::ScreenFixture {
 protected:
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
  boot();
  openAndTapMenuButton("video_menu");
  EXPECT_TRUE(showsText("蔬食頻道"));
  EXPECT_EQ(overlayName(), "menu");
}

TEST_F(Placeholders, AnotherScreenHasItsTitleAndNoMenuButton) {
  answer("countyallDistance", listAnswer(storeRecords(1), "", 1));
  boot();
  // The first placeholder screen that is not a side-menu entry, titled if one is.
  const PlaceholderEntry* entry = nullptr;
  for (const PlaceholderEntry& e : placeholderScenes()) {
    if (e.kind != PlaceholderKind::Screen || myapp().menuList.positionOf(std::string(e.name)))
      continue;
    if (entry == nullptr || (entry->title.empty() && !e.title.empty())) entry = &e;
  }
  if (entry == nullptr) GTEST_SKIP() << "every such screen is built";
  openAndTapMenuButton(std::string(entry->name));
  if (!entry->title.empty()) {
    EXPECT_TRUE(showsText(std::string(entry->title)));
  }
  EXPECT_EQ(overlayName(), "");
}

}  // namespace
}  // namespace qinghe::screens
