/*
 * Drives a running app through screen changes and back presses and checks what is left of its
 * history, its scenes and the flags in Myapp. The tests open screens by name, press back and then
 * move the fixture's clock with advance, because fades and flag resets take time. The history can
 * be read right after a press, while the current scene is read only once the clock has moved on. A
 * back press closes an overlay, returns to the previous screen or, with one screen left, asks the
 * app to end.
 */
#include <gtest/gtest.h>

#include "app/shell/screen.h"
#include "tests/app/shell/app_fixture.h"

namespace qinghe::app::testing {
namespace {

using History = std::vector<std::string>;

// The last element of a history is the newest entry, the one a step back removes.
struct AddCase {
  History before;
  std::string name;
  History after;
};

TEST(AddToBack, AppendsOrMovesToTheEndAndNeverHoldsANameTwice) {
  const std::vector<AddCase> cases = {
      {{}, "index", {"index"}},
      {{"index"}, "about", {"index", "about"}},
      {{"index", "about", "favorite"}, "index", {"about", "favorite", "index"}},
      {{"index", "about", "favorite"}, "about", {"index", "favorite", "about"}},
      {{"index", "about"}, "about", {"index", "about"}},
  };
  for (const AddCase& c : cases) {
    AppFixture f;
    // The list is filled by hand and no screen of these names has been opened, so addToBack has to
    // work on the names alone.
    f.myapp().reSce.assign(c.before.begin(), c.before.end());
    f.app->addToBack(c.name);
    EXPECT_EQ(f.app->history(), c.after) << c.name;
  }
}

TEST(BackPrePage, DestroysTheLastScreenAndFadesToThePreviousOne) {
  AppFixture f;
  f.startToIndex();
  f.app->gotoScene("about");
  f.app->gotoScene("webview");
  f.advance(10);
  ASSERT_EQ(f.app->history(), (History{"index", "about", "webview"}));
  f.app->backPrePage();
  EXPECT_FALSE(f.scenes().hasScene("webview"));
  EXPECT_TRUE(f.scenes().transitioning());
  // The fade still runs at 199 ms and is over by 219, which brackets its end without depending on
  // the exact frame.
  f.advance(199);
  EXPECT_TRUE(f.scenes().transitioning());
  f.advance(20);
  EXPECT_FALSE(f.scenes().transitioning());
  EXPECT_EQ(f.scenes().currentSceneName(), "about");
  EXPECT_EQ(f.app->history(), (History{"index", "about"}));
}

TEST(BackPrePage, DoesNothingWithAnEmptyHistory) {
  AppFixture f;
  f.app->backPrePage();
  EXPECT_TRUE(f.app->history().empty());
}

TEST(Navigation, AScreenShownAgainKeepsItsPlaceInTheHistory) {
  AppFixture f;
  f.startToIndex();
  f.app->gotoScene("about");
  f.app->gotoScene("index");  // still exists: shown again, not created
  f.advance(10);
  // Running addToBack again for index would give about, index, as in the cases of the first test.
  // The unchanged order shows that it did not run.
  EXPECT_EQ(f.app->history(), (History{"index", "about"}));
}

// A closable overlay that keeps no flag of its own, so the test sets the flags.
class PlainOverlay final : public AppScene {
 public:
  using AppScene::AppScene;
};

// A full screen outside the side menu that sends nothing, as every screen enters the history.
class PlainScreen final : public Screen {
 public:
  using Screen::Screen;
  void create(const engine::SceneParams&) override { addToBack(); }
};

// Leaves the app on index with one history entry, and with two more scenes that tests can open by
// name: popup as an overlay and plain as a screen without a menu entry.
struct BackFixture : AppFixture {
  BackFixture() {
    app->registerScene<PlainOverlay>("popup");
    app->registerScene<PlainScreen>("plain");
    startToIndex();
  }
  void open(const std::string& name) {
    app->gotoScene(name);
    advance(10);
  }
};

TEST(BackKey, GoesBackAndSelectsTheMenuEntryOfAMenuScreen) {
  BackFixture f;
  f.open("about");
  f.open("plain");
  // Any value other than 6 would do: the check below can then tell that the press itself selected
  // the entry of about.
  f.myapp().selectPage = 1;
  // Starting up and opening screens may have logged lines too, and the last check compares the
  // whole log.
  f.host().log().clear();
  EXPECT_TRUE(f.backKey());
  EXPECT_FALSE(f.scenes().hasScene("plain"));
  EXPECT_EQ(f.app->history(), (History{"index", "about"}));
  EXPECT_EQ(f.myapp().selectPage, 6);
  f.advance(200);
  EXPECT_EQ(f.scenes().currentSceneName(), "about");
  EXPECT_EQ(f.host().log().lines(), (std::vector<std::string>{"closeAd", "closeAd"}));
}

TEST(BackKey, GoingBackToAScreenOutsideTheMenuKeepsSelectPage) {
  BackFixture f;
  f.open("store_detail");
  f.open("video_list");
  // Set by hand so that a change by the press would show; store_detail has no menu entry to
  // select.
  f.myapp().selectPage = 4;
  EXPECT_TRUE(f.backKey());
  f.advance(200);
  EXPECT_EQ(f.scenes().currentSceneName(), "store_detail");
  EXPECT_EQ(f.myapp().selectPage, 4);
}

TEST(BackKey, WithOneScreenLeftEndsTheApp) {
  BackFixture f;
  EXPECT_TRUE(f.backKey());
  EXPECT_TRUE(f.host().lifecycle().exitRequested());
  EXPECT_EQ(f.scenes().currentSceneName(), "index");
}

// The flag is a pointer to a member of Myapp, so one test body can set and read either flag.
struct OverlayCase {
  const char* name;
  bool Myapp::*flag;
};

class BackKeyOverlay : public ::testing::TestWithParam<OverlayCase> {};

// Counted from the first press, the overlay is gone at 220 ms, the flag is still up at 249 and
// down at 250. The second press comes at 220 and must not start a new wait, which would keep the
// flag up until 470.
TEST_P(BackKeyOverlay, ClosesTheOverlayOnlyAndResetsItsFlag250msLater) {
  BackFixture f;
  f.open("about");
  const OverlayCase& c = GetParam();
  f.scenes().showOverlay("popup");
  f.myapp().*c.flag = true;
  f.advance(10);
  ASSERT_EQ(f.scenes().overlayName(), "popup");

  EXPECT_TRUE(f.backKey());
  f.advance(220);
  EXPECT_EQ(f.scenes().overlayName(), "");
  EXPECT_EQ(f.scenes().currentSceneName(), "about");
  // A second press within the window finds the flag still set and changes nothing.
  EXPECT_TRUE(f.backKey());
  f.advance(29);
  EXPECT_TRUE(f.myapp().*c.flag);
  EXPECT_EQ(f.app->history(), (History{"index", "about"}));
  EXPECT_FALSE(f.host().lifecycle().exitRequested());
  f.advance(1);
  EXPECT_FALSE(f.myapp().*c.flag);
  // Runs on to 500 ms, past the 470 at which a delayed effect of the second press would fall,
  // before the history is read again.
  f.advance(250);
  EXPECT_EQ(f.app->history(), (History{"index", "about"}));
  // Once the flags are down, back goes back.
  EXPECT_TRUE(f.backKey());
  EXPECT_EQ(f.app->history(), (History{"index"}));
}

INSTANTIATE_TEST_SUITE_P(Overlays, BackKeyOverlay,
                         ::testing::Values(OverlayCase{"menuOpen", &Myapp::menuOpen},
                                           OverlayCase{"showOverlay", &Myapp::showOverlay}),
                         [](const ::testing::TestParamInfo<OverlayCase>& info) {
                           // GoogleTest needs a unique name for each instance, made of letters,
                           // digits and underscores, which both flag names satisfy.
                           return std::string(info.param.name);
                         });

// Unlike the popup above, this overlay does not use up the press: about leaves the history at
// once, and the overlay is gone too when the fade is over.
TEST(BackKey, TheLoadingOverlayDoesNotStopGoingBack) {
  BackFixture f;
  f.open("store_detail");
  f.open("about");
  f.app->showLoading();
  f.advance(10);
  EXPECT_TRUE(f.backKey());
  EXPECT_EQ(f.app->history(), (History{"index", "store_detail"}));
  f.advance(250);
  EXPECT_EQ(f.scenes().currentSceneName(), "store_detail");
  EXPECT_EQ(f.scenes().overlayName(), "");
}

TEST(BackKey, PressesAreTakenAndOtherReleasesPassedOn) {
  BackFixture f;
  auto& keys = f.host().keys();
  // Going back hangs on the release. With only index open a complete back press would end the app,
  // yet after this Down alone no exit is requested.
  EXPECT_TRUE(keys.dispatch({"back", engine::KeyPhase::Down}));
  EXPECT_TRUE(keys.dispatch({"volumeUp", engine::KeyPhase::Down}));
  EXPECT_FALSE(keys.dispatch({"volumeUp", engine::KeyPhase::Up}));
  EXPECT_FALSE(keys.dispatch({"menu", engine::KeyPhase::Up}));
  EXPECT_FALSE(f.host().lifecycle().exitRequested());
  EXPECT_EQ(f.scenes().currentSceneName(), "index");
}

}  // namespace
}  // namespace qinghe::app::testing

namespace qinghe::app::testing {
namespace {

TEST(BackKey, SecondPressWhileTheMenuSlidesAwayDoesNothing) {
  BackFixture f;
  f.open("about");
  f.scenes().showOverlay("menu", {engine::Modality::Modal});
  f.advance(300);
  // The test never sets this flag, so here it comes from showing the real menu, unlike in the
  // popup cases.
  ASSERT_TRUE(f.myapp().menuOpen);

  EXPECT_TRUE(f.backKey());
  f.advance(220);  // the 200 ms slide is over and the drawer gone
  EXPECT_EQ(f.scenes().overlayName(), "");
  EXPECT_TRUE(f.myapp().menuOpen);
  // At 220 ms no overlay is left to close, so only the raised flag keeps this press from leaving
  // about.
  EXPECT_TRUE(f.backKey());
  f.advance(10);
  EXPECT_EQ(f.scenes().currentSceneName(), "about");
  EXPECT_EQ(f.app->history(), (History{"index", "about"}));

  f.advance(30);  // 250 ms after the first press
  EXPECT_FALSE(f.myapp().menuOpen);
  EXPECT_TRUE(f.backKey());
  f.advance(250);
  EXPECT_EQ(f.scenes().currentSceneName(), "index");
}

}  // namespace
}  // namespace qinghe::app::testing
