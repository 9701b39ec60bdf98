#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/screen.h"
#include "engine/core/lifetime.h"
#include "engine/display/rect.h"
#include "screens/stores/sort_float_btn.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::testing {
namespace {

using screens::SortFloatBtnScene;
using Log = std::vector<std::string>;

// Stands in for the store list beneath the button: logs the callbacks and screen taps.
class ParentScreen final : public app::Screen {
 public:
  ParentScreen(app::App& app, Log& log) : Screen(app), log_(log) {}
  void create(const engine::SceneParams&) override {
    addToBack();
    auto* area = view().add<engine::Rect>(320, 480, engine::Color{1, 1, 1, 1});
    area->setAnchor(0, 0);
    area->setTouchListener([this](engine::TouchEvent& e) {
      if (e.phase == engine::TouchPhase::Ended) log_.push_back("screen tap");
      return true;
    });
    watchPanels([this](app::PanelMoment moment) {
      log_.push_back(moment == app::PanelMoment::Began ? "overlayBegan" : "overlayEnded");
    });
  }
  screens::SortButtonAnswers answers() {
    return {.floatBtnCreate =
                [this](bool flag) { log_.push_back(flag ? "float true" : "float false"); },
            .selectSort =
                [this](int choice) { log_.push_back("selectSort " + std::to_string(choice)); }};
  }

 private:
  Log& log_;
};

class SortFloatBtnTest : public ScreenFixture {
 protected:
  SortFloatBtnTest() {
    app().registerScene("index",
                        [this](app::App& a) { return std::make_unique<ParentScreen>(a, log); });
    boot();
  }

  void show(int index) {
    auto& parent = dynamic_cast<ParentScreen&>(*app().scenes().scene("index"));
    screens::showSortFloatBtn(app(), {.sortIndex = index}, parent.token(), parent.answers());
    advance(200);
    // Drops what showing the button logged, so that a case compares only entries it caused itself.
    log.clear();
  }
  SortFloatBtnScene* button() { return dynamic_cast<SortFloatBtnScene*>(app().scenes().overlay()); }
  void tapButton() { tapOn(*button()->button()); }
  // Taps the button and waits until every chip has risen, widened and shown its icon.
  void openChips() {
    tapButton();
    advance(200);
    ASSERT_TRUE(button()->menuOpen());
  }

  Log log;
};

TEST_F(SortFloatBtnTest, SitsAboveTheBottomBarAndLeavesTheScreenWorking) {
  show(1);
  const engine::Bounds b = button()->button()->contentBounds();
  EXPECT_NEAR(b.xMax, 310, 0.5);
  // The bottom edge is at 452 and the right edge at 310; with a side of 50 the centre is 285, 427,
  // the point pressed further down.
  EXPECT_NEAR(b.yMax, 480 - 18 - 10, 0.5);
  EXPECT_NEAR(b.width(), 50, 0.5);
  tap(100, 200);
  EXPECT_EQ(log, Log{"screen tap"});
  EXPECT_FALSE(myapp().showOverlay);
}

TEST_F(SortFloatBtnTest, IndexDefaultsTo1WithoutParameters) {
  app().scenes().showOverlay("sortFloatBtn");
  ASSERT_NE(button(), nullptr);
  EXPECT_EQ(button()->sortIndex(), 1);
}

// The index is the choice in force, dimmed the chip expected to be inert for it, and other a chip
// that calls back with its own number. Chip 3 is not used as other, because it leads to another
// screen instead.
struct ChipCase {
  int index;
  int dimmed;
  int other;
};

class ChipStates : public SortFloatBtnTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(ChipStates, CurrentChoiceIsDimmedAndInertOthersWork) {
  const ChipCase c = GetParam();
  show(c.index);
  openChips();
  SortFloatBtnScene* sort = button();
  EXPECT_TRUE(myapp().showOverlay);
  for (std::size_t i = 1; i <= 3; ++i) {
    ASSERT_NE(sort->chip(i), nullptr);
    ASSERT_NE(sort->chipIcon(i), nullptr);
    const bool dimmed = static_cast<int>(i) == c.dimmed;
    EXPECT_DOUBLE_EQ(sort->chipLabel(i)->alpha(), dimmed ? 0.3 : 1) << i;
    EXPECT_DOUBLE_EQ(sort->chipIcon(i)->alpha(), dimmed ? 0.1 : 1) << i;
    EXPECT_EQ(sort->chipLabel(i)->text(), myapp().sortTitle(i));
    // Label + icon + 50 wide, in a column 50 apart above the button, choice 1 lowest.
    EXPECT_NEAR(sort->chip(i)->width(), sort->chipLabel(i)->width() + 20 + 50, 0.01);
    const engine::Bounds chip = sort->chip(i)->contentBounds();
    // Chip 1 is centred at 377, chip 2 at 327 and chip 3 at 277.
    EXPECT_NEAR((chip.yMin + chip.yMax) / 2, 427 - 50.0 * static_cast<double>(i), 0.5);
  }

  // The dimmed chip swallows the tap: the menu stays open, and neither a selectSort nor a screen
  // tap is logged.
  tapOn(*sort->chip(c.dimmed));
  advance(100);
  EXPECT_TRUE(sort->menuOpen());
  EXPECT_EQ(log, Log{"float true"});

  tapOn(*sort->chip(c.other));
  EXPECT_FALSE(sort->menuOpen());
  EXPECT_FALSE(myapp().showOverlay);
  EXPECT_EQ(sort->chip(1), nullptr);
  EXPECT_EQ(log, (Log{"float true", "selectSort " + std::to_string(c.other)}));
}

INSTANTIATE_TEST_SUITE_P(SortIndex, ChipStates,
                         ::testing::Values(ChipCase{1, 1, 2}, ChipCase{2, 2, 1}));

TEST_F(SortFloatBtnTest, ItsAnswersNeverReachAnOpenerThatHasGone) {
  // The token comes from a Lifetime made here, not from the parent, so the opener can end while
  // the target of the callbacks lives on. An empty log then means that the calls were withheld.
  auto opener = std::make_unique<engine::Lifetime>();
  auto& parent = dynamic_cast<ParentScreen&>(*app().scenes().scene("index"));
  ASSERT_TRUE(
      screens::showSortFloatBtn(app(), {.sortIndex = 1}, opener->token(), parent.answers()));
  advance(200);
  opener.reset();
  openChips();
  tapOn(*button()->chip(2));
  advance(100);
  EXPECT_FALSE(button()->menuOpen());
  EXPECT_EQ(log, Log{});
}

TEST_F(SortFloatBtnTest, ChipsOpenInStepsRiseThenWidenThenShowTheIcon) {
  show(1);
  tapButton();  // released 16 ms after the press; then one more frame
  SortFloatBtnScene* sort = button();
  ASSERT_NE(sort->chip(3), nullptr);
  EXPECT_EQ(sort->chipLabel(3), nullptr);
  advance(60);  // risen: the label is in, the chip widens over 125 ms
  ASSERT_NE(sort->chipLabel(3), nullptr);
  EXPECT_EQ(sort->chipIcon(3), nullptr);
  // Still short of the full width, label + 20 + 50, because the 125 ms of widening are not over.
  EXPECT_LT(sort->chip(3)->width(), sort->chipLabel(3)->width() + 70);
  advance(150);
  EXPECT_NE(sort->chipIcon(3), nullptr);
}

TEST_F(SortFloatBtnTest, AreaChoiceGoesToLocationWithAFade) {
  show(2);
  openChips();
  tapOn(*button()->chip(3));
  // The flag is cleared with the tap, before the change of scene is over; the log below shows that
  // this choice makes no selectSort call.
  EXPECT_FALSE(myapp().showOverlay);
  advance(250);
  EXPECT_EQ(sceneName(), "location");
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(log, Log{"float true"});
}

TEST_F(SortFloatBtnTest, ThirdTapWithin150MsOfTheCloseOpensNothingTheNextOneDoes) {
  show(1);
  tapButton();
  EXPECT_TRUE(button()->menuOpen());
  EXPECT_TRUE(button()->hold());
  tapButton();  // closes; the backdrop fades out over 150 ms
  EXPECT_FALSE(button()->menuOpen());
  EXPECT_TRUE(button()->hold());
  // Falls within the 150 ms fade, so it only ends hold(); the tap after it opens the chips.
  tapButton();  // 32 ms after the close
  EXPECT_FALSE(button()->menuOpen());
  EXPECT_FALSE(button()->hold());
  EXPECT_EQ(button()->chip(1), nullptr);
  tapButton();
  EXPECT_TRUE(button()->menuOpen());
  // Each of the four taps reports "float true", whether it opened the chips, closed them or did
  // neither.
  EXPECT_EQ(log, (Log{"float true", "float true", "float true", "float true"}));

  // Once the fade has ended, the next tap after a close opens at once.
  tapButton();
  advance(200);
  EXPECT_FALSE(button()->hold());
  tapButton();
  EXPECT_TRUE(button()->menuOpen());
}

TEST_F(SortFloatBtnTest, ButtonShowsThePressedImageFor150Ms) {
  show(1);
  press(285, 427);
  release(285, 427);
  EXPECT_TRUE(button()->pressedImageShown());
  advance(140);
  EXPECT_TRUE(button()->pressedImageShown());
  advance(20);
  EXPECT_FALSE(button()->pressedImageShown());
}

TEST_F(SortFloatBtnTest, BackdropTapClosesTheChipsAndSwallowsWhileVisible) {
  show(1);
  openChips();
  tap(100, 200);
  EXPECT_FALSE(button()->menuOpen());
  // The backdrop reports false, where a button tap that closes the chips reports true.
  EXPECT_EQ(log, (Log{"float true", "float false"}));
  tap(100, 200);  // the backdrop is still fading out: swallowed, no second call
  EXPECT_EQ(log, (Log{"float true", "float false"}));
  advance(200);
  EXPECT_DOUBLE_EQ(button()->backdrop()->alpha(), 0);
  tap(100, 200);
  EXPECT_EQ(log.back(), "screen tap");
}

TEST_F(SortFloatBtnTest, ReplacedWhileItsChipsAreOpenItClearsShowOverlay) {
  show(1);
  openChips();
  ASSERT_TRUE(myapp().showOverlay);
  // Another overlay takes the button's place, so no tap closes the chips; unless the flag is
  // cleared on the way out, it would stay set with no chips left to clear it.
  app().showLoading();
  advance(10);
  EXPECT_EQ(overlayName(), "loadProgress");
  EXPECT_FALSE(myapp().showOverlay);
}

TEST_F(SortFloatBtnTest, ClosedByTheBackKeyItLeavesShowOverlayToTheKeysReset) {
  show(1);
  openChips();
  backKey();
  advance(220);
  EXPECT_EQ(overlayName(), "");
  // At 220 ms the button has gone but the flag is still set; the key's own reset clears it by 260
  // ms.
  EXPECT_TRUE(myapp().showOverlay);
  advance(40);
  EXPECT_FALSE(myapp().showOverlay);
}

TEST_F(SortFloatBtnTest, BackKeyWhileTheChipsAreOpenHidesTheWholeButton) {
  show(1);
  openChips();
  backKey();
  advance(250);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(myapp().showOverlay);
}

}  // namespace
}  // namespace qinghe::testing
