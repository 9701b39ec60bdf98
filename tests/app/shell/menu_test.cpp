#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/menu_list.h"
#include "app/shell/menu_scene.h"
#include "app/shell/screen.h"
#include "engine/anim/easing.h"
#include "engine/display/rect.h"
#include "engine/host/test_host.h"
#include "qinghe/settings.h"

namespace qinghe::app {
namespace {

using Log = std::vector<std::string>;

constexpr double kBarHeight = 36;
const std::array<std::string, 6> kHomeScreens{"activity",   "index",         "favorite",
                                              "video_menu", "user_add_list", "about"};

// A top-level screen: a title bar with the menu button over a full-screen tap area. It
// logs taps, the drawer's callbacks and its own creation and destruction.
class HomeScreen final : public Screen {
 public:
  HomeScreen(App& app, Log& log) : Screen(app), log_(log) {}
  void create(const engine::SceneParams&) override {
    addToBack();
    log_.push_back("create " + name());
    auto* area = view().add<engine::Rect>(320, 480, engine::Color{1, 1, 1, 1});
    area->setAnchor(0, 0);
    area->setTouchListener([this](engine::TouchEvent& e) {
      if (e.phase == engine::TouchPhase::Ended) log_.push_back("tap " + name());
      return true;
    });
    menulist::create(app(), view(), kBarHeight, kBarHeight / 2);
    watchPanels([this](PanelMoment moment) {
      log_.push_back((moment == PanelMoment::Began ? "overlayBegan " : "overlayEnded ") + name());
    });
  }
  void destroy() override { log_.push_back("destroy " + name()); }

 private:
  Log& log_;
};

// The drawer's progress from `from` to `to` after `elapsed` ms of a tween of `duration`
// ms: tweens step on 60 fps frames, so it lies between the eased values one frame apart.
void expectEased(double actual, double from, double to, engine::Easing easing,
                 engine::TimeMs elapsed, engine::TimeMs duration) {
  const double frame = 1000.0 / 60.0 + 1;
  const double early = from + (to - from) * engine::ease(easing, (elapsed - frame) / duration);
  const double late = from + (to - from) * engine::ease(easing, double(elapsed) / duration);
  EXPECT_GE(actual, std::min(early, late) - 1e-9);
  EXPECT_LE(actual, std::max(early, late) + 1e-9);
}

AppOptions options() {
  AppOptions o;
  o.myapp.preUrl = "http://backend:8818/v1/";
  return o;
}

// The app state filled as at start-up, the six home screens as HomeScreen, `index` shown.
class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    fillMyapp(app.myapp(), app.options().myapp, "dev1");
    app.refreshServiceConfig();
    for (const auto& name : kHomeScreens)
      app.registerScene(name, [this](App& a) { return std::make_unique<HomeScreen>(a, log); });
    app.gotoScene("index", {});
    log.clear();
  }

  Myapp& myapp() { return app.myapp(); }
  void advance(engine::TimeMs ms) { test.advance(ms); }
  void touch(engine::TouchPhase phase, double x, double y) {
    test.touch().dispatch({phase, 1, x, y, test.clock().now()});
  }
  void tap(double x, double y) {
    touch(engine::TouchPhase::Began, x, y);
    touch(engine::TouchPhase::Ended, x, y);
  }
  void tapOn(const engine::DisplayObject& obj) {
    const engine::Bounds b = obj.contentBounds();
    tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  MenuScene* drawer() { return dynamic_cast<MenuScene*>(app.scenes().overlay()); }
  // Taps the menu button and waits until the drawer has slid in.
  void openDrawer() {
    tap(20, kBarHeight / 2);
    advance(MenuScene::kSlideInMs);
    ASSERT_NE(drawer(), nullptr);
  }
  void answerCounts(const std::string& body) {
    test.http().succeed("meal/test/syssum", body, {.delayMs = 10});
  }

  engine::TestHost test{engine::TestHostOptions{settings::kSourceDir}};
  App app{test.host(), options()};
  Log log;
};

TEST_F(MenuTest, ButtonTapAreaIs55UnitsWideAndOpensTheDrawerAsModalOverlay) {
  tap(56, kBarHeight / 2);
  EXPECT_EQ(app.overlayName(), "");
  EXPECT_EQ(log, Log{"tap index"});
  log.clear();

  tap(54, 5);  // within the status bar's height above the bar
  EXPECT_EQ(app.overlayName(), "menu");
  EXPECT_EQ(log, Log{"overlayBegan index"});
  // The request goes out at once, with the device id.
  ASSERT_EQ(test.http().requestsTo("meal/test/syssum").size(), 1U);
  EXPECT_NE(test.http().requests().back().url.find("User=dev1"), std::string::npos);
}

TEST_F(MenuTest, DrawerSlidesInOver250MsWithQuadraticEaseOutAndThenSetsMenuOpen) {
  tap(20, kBarHeight / 2);
  MenuScene* menu = drawer();
  ASSERT_NE(menu, nullptr);
  const double hidden = menu->hiddenX();
  EXPECT_LT(hidden + 320 / 1.1, 1);  // fully beyond the left edge
  EXPECT_DOUBLE_EQ(menu->drawer()->x(), hidden);
  EXPECT_DOUBLE_EQ(menu->backdrop()->alpha(), 0);

  advance(125);
  // A quadratic ease-out for the drawer, linear for the backdrop.
  expectEased(menu->drawer()->x(), hidden, 0, engine::Easing::OutQuad, 125, 250);
  expectEased(menu->backdrop()->alpha(), 0, 1, engine::Easing::Linear, 125, 250);
  EXPECT_FALSE(myapp().menuOpen);

  advance(125);
  EXPECT_DOUBLE_EQ(menu->drawer()->x(), 0);
  EXPECT_DOUBLE_EQ(menu->backdrop()->alpha(), 1);
  EXPECT_TRUE(myapp().menuOpen);
}

TEST_F(MenuTest, ButtonDoesNothingWhileMenuOpenIsSet) {
  myapp().menuOpen = true;
  tap(20, kBarHeight / 2);
  EXPECT_EQ(app.overlayName(), "");
}

TEST_F(MenuTest, BackdropTapWaits50MsThenSlidesOutOver150MsAndHides) {
  openDrawer();
  MenuScene* menu = drawer();
  const double hidden = menu->hiddenX();
  tap(300, 300);  // right of the panel, on the backdrop
  advance(50);
  EXPECT_DOUBLE_EQ(menu->drawer()->x(), 0);
  advance(75);
  expectEased(menu->drawer()->x(), 0, hidden, engine::Easing::OutQuad, 75, 150);
  expectEased(menu->backdrop()->alpha(), 1, 0, engine::Easing::Linear, 75, 150);
  EXPECT_EQ(app.overlayName(), "menu");
  advance(80);
  EXPECT_EQ(app.overlayName(), "");
  EXPECT_FALSE(myapp().menuOpen);
  EXPECT_EQ(log, (Log{"overlayBegan index", "overlayEnded index"}));
}

TEST_F(MenuTest, TapsNeverReachTheScreenBeneathWhileTheDrawerIsUp) {
  openDrawer();
  tap(100, 460);  // on the panel, below the entries
  advance(100);
  EXPECT_EQ(app.overlayName(), "menu");
  tap(300, 50);  // on the backdrop: closes
  advance(100);
  tap(100, 460);  // while the drawer slides out
  advance(200);
  EXPECT_EQ(app.overlayName(), "");
  EXPECT_EQ(log, (Log{"overlayBegan index", "overlayEnded index"}));
  tap(100, 460);
  EXPECT_EQ(log.back(), "tap index");
}

TEST_F(MenuTest, ButtonTapThenQuickCloseDoesNotLeaveMenuOpenSet) {
  tap(20, kBarHeight / 2);
  advance(10);
  tap(300, 300);
  advance(400);
  EXPECT_EQ(app.overlayName(), "");
  EXPECT_FALSE(myapp().menuOpen);
  tap(20, kBarHeight / 2);
  EXPECT_EQ(app.overlayName(), "menu");
}

TEST_F(MenuTest, SelectedEntryMarkIsItsOnlyTapTargetAndClosesAtOnce) {
  ASSERT_EQ(myapp().selectPage, 2);
  openDrawer();
  MenuScene* menu = drawer();
  EXPECT_EQ(menu->rowTapArea(2), nullptr);
  ASSERT_NE(menu->mark(), nullptr);
  EXPECT_DOUBLE_EQ(menu->mark()->alpha(), 0.9);
  for (std::size_t k : {1U, 3U, 4U, 5U, 6U})
    EXPECT_NE(menu->rowTapArea(k), nullptr) << k;

  // Row 2 away from the mark: nothing happens.
  const engine::Bounds row1 = menu->rowTapArea(1)->contentBounds();
  tap(250, row1.yMax + MenuScene::kRowHeight / 2);
  advance(100);
  EXPECT_EQ(app.overlayName(), "menu");

  tapOn(*menu->mark());
  advance(MenuScene::kFlashMs);
  EXPECT_EQ(app.overlayName(), "");
  EXPECT_EQ(app.sceneName(), "index");
  EXPECT_EQ(log, (Log{"overlayBegan index", "overlayEnded index"}));
}

TEST_F(MenuTest, EntryTapRemovesTheScreenSetsSelectPageAndGoesWithoutTransition) {
  openDrawer();
  tapOn(*drawer()->rowTapArea(1));
  EXPECT_EQ(app.sceneName(), "index");  // the row flashes first
  advance(MenuScene::kFlashMs);
  EXPECT_EQ(app.sceneName(), "activity");
  EXPECT_FALSE(app.scenes().transitioning());
  EXPECT_FALSE(app.scenes().hasScene("index"));
  EXPECT_EQ(app.overlayName(), "");
  EXPECT_EQ(myapp().selectPage, 1);
  EXPECT_FALSE(myapp().menuOpen);
  // The removed screen's name stays; the new screen entered itself.
  EXPECT_EQ(app.history(), (std::vector<std::string>{"index", "activity"}));
  EXPECT_EQ(log, (Log{"overlayBegan index", "destroy index", "create activity"}));

  // Back on index through the menu: built afresh.
  log.clear();
  openDrawer();
  tapOn(*drawer()->rowTapArea(2));
  advance(MenuScene::kFlashMs);
  EXPECT_EQ(app.sceneName(), "index");
  EXPECT_EQ(myapp().selectPage, 2);
  EXPECT_EQ(log, (Log{"overlayBegan activity", "destroy activity", "create index"}));
}

TEST_F(MenuTest, LabelsShowEveryAnsweredCountAndEntries5And6NeverShowOne) {
  answerCounts(R"({"activitysum":12,"mealsum":0,"famealsum":3,"videosum":0,"addmealsum":5})");
  tap(20, kBarHeight / 2);
  MenuScene* menu = drawer();
  ASSERT_NE(menu, nullptr);
  for (std::size_t k = 1; k <= 4; ++k)
    EXPECT_EQ(menu->countLabel(k)->text(), "0") << k;
  EXPECT_EQ(menu->countLabel(5), nullptr);
  EXPECT_EQ(menu->countLabel(6), nullptr);
  advance(10);
  EXPECT_EQ(menu->countLabel(1)->text(), "12");
  EXPECT_EQ(menu->countLabel(2)->text(), "0");
  EXPECT_EQ(menu->countLabel(3)->text(), "3");
  EXPECT_EQ(menu->countLabel(4)->text(), "0");
  EXPECT_EQ(myapp().activityCount, 12);
  EXPECT_EQ(myapp().favoCount, 3);
  EXPECT_EQ(myapp().addCount, 5);

  // Next time the labels start from the kept counts, and the answer replaces them, a 0
  // included (a kept count left standing would be stale); a failed request changes nothing.
  tap(300, 300);
  advance(300);
  answerCounts(R"({"activitysum":0,"mealsum":7,"famealsum":0,"videosum":2,"addmealsum":0})");
  tap(20, kBarHeight / 2);
  menu = drawer();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->countLabel(1)->text(), "12");
  EXPECT_EQ(menu->countLabel(3)->text(), "3");
  advance(10);
  EXPECT_EQ(menu->countLabel(1)->text(), "0");
  EXPECT_EQ(menu->countLabel(2)->text(), "7");
  EXPECT_EQ(menu->countLabel(3)->text(), "0");
  EXPECT_EQ(menu->countLabel(4)->text(), "2");
  EXPECT_EQ(myapp().activityCount, 0);

  tap(300, 300);
  advance(300);
  test.http().fail("meal/test/syssum");
  openDrawer();
  advance(10);
  EXPECT_EQ(drawer()->countLabel(2)->text(), "7");
}

TEST_F(MenuTest, AnswerAfterTheDrawerHasGoneOnlyUpdatesTheState) {
  test.http().succeed("meal/test/syssum", R"({"activitysum":4,"mealsum":9})", {.delayMs = 500});
  openDrawer();
  tap(300, 300);
  advance(300);
  ASSERT_EQ(app.overlayName(), "");
  advance(300);
  EXPECT_EQ(myapp().activityCount, 4);
  EXPECT_EQ(myapp().mealCount, 9);
}

TEST_F(MenuTest, HidingBySlideCallsOverlayEndedAndClearsBackdropAtOnce) {
  openDrawer();
  MenuScene* menu = drawer();
  app.scenes().hideOverlay({engine::Effect::SlideLeft, 200});
  EXPECT_DOUBLE_EQ(menu->backdrop()->alpha(), 0);
  EXPECT_EQ(log.back(), "overlayEnded index");
  advance(200);
  EXPECT_EQ(app.overlayName(), "");
  EXPECT_FALSE(myapp().menuOpen);
}

}  // namespace
}  // namespace qinghe::app
