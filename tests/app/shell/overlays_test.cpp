#include <gtest/gtest.h>

#include "app/shell/overlays.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "tests/app/shell/app_fixture.h"

namespace qinghe::app::testing {
namespace {

// A screen covered by a tap area that counts its taps; it can ask for the area list
// behind the loading overlay, as list screens do.
class TapScreen final : public AppScene {
 public:
  // The counters belong to the fixture, so a test can still read them after the screen has been
  // removed.
  TapScreen(App& app, int& taps, int& answers) : AppScene(app), taps_(taps), answers_(answers) {}
  void create(const engine::SceneParams&) override {
    addToBack();
    auto* area = view().add<engine::Rect>(320, 480);
    area->setAnchor(0, 0);
    area->setTouchListener([this](engine::TouchEvent& e) {
      // Counting only the Ended phase makes the Began and Ended pair sent by tap() one tap.
      if (e.phase == engine::TouchPhase::Ended) ++taps_;
      return true;
    });
  }
  void load() {
    app().showLoading();
    // The callback uses this, so it must not run once the screen is gone; the token ties the
    // request to the screen's life. The result is ignored, so the overlay is hidden after a
    // failure as well.
    api().areas(token(), [this](services::Result<std::vector<Area>>) {
      app().hideLoading();
      ++answers_;
    });
  }

 private:
  int& taps_;
  int& answers_;
};

struct OverlayFixture : AppFixture {
  int taps = 0;
  int answers = 0;
  OverlayFixture() {
    // A factory is needed here because the constructor takes the two counters besides the app.
    app->registerScene("tap",
                       [this](App& a) { return std::make_unique<TapScreen>(a, taps, answers); });
    answerStartup();
    start();
    // Startup has to be over before the tap screen opens, or its own move to index would come
    // later and replace that screen.
    advance(600);
    app->gotoScene("tap");
    advance(10);
  }
  // Valid only while the tap scene exists, as the result of the cast is dereferenced unchecked.
  TapScreen& screen() { return *dynamic_cast<TapScreen*>(scenes().scene("tap")); }
  void tap() {
    auto& touch = host().touch();
    touch.dispatch({engine::TouchPhase::Began, 1, 160, 200, 0});
    touch.dispatch({engine::TouchPhase::Ended, 1, 160, 200, 0});
  }
  // Null unless a tip is the overlay on show. Child 0 of its view is the box and child 1 the text.
  // Both go away with the tip, so tests ask again after moving the clock.
  engine::Text* tipText() {
    engine::Scene* tip = scenes().overlay();
    if (!tip || tip->name() != "alertTip") return nullptr;
    return dynamic_cast<engine::Text*>(tip->view().child(1));
  }
};

// An empty time means that showTip is called without one; visibleMs is how long the tip then stays
// between its two fades.
struct TipCase {
  std::optional<engine::TimeMs> time;
  engine::TimeMs visibleMs;
};

TEST(TipOverlay, FadesInThenStaysThenFadesOutAndHidesItself) {
  for (const TipCase c : {TipCase{std::nullopt, 1000}, TipCase{3000, 3000}}) {
    OverlayFixture f;
    if (c.time)
      f.app->showTip("已送出", *c.time);
    else
      f.app->showTip("已送出");
    ASSERT_NE(f.tipText(), nullptr);
    EXPECT_EQ(f.tipText()->text(), "已送出");
    // For 1000 ms the checks fall at 1195, just before the stay ends at 200 + 1000, then at 1450
    // in the middle of the fade-out, and at 1720 when the tip is gone. For 3000 ms they fall at
    // 3195, 3450 and 3720.
    f.advance(200 + c.visibleMs - 5);
    ASSERT_NE(f.tipText(), nullptr);
    EXPECT_DOUBLE_EQ(f.tipText()->alpha(), 1.0);
    f.advance(255);
    ASSERT_NE(f.tipText(), nullptr);
    EXPECT_GT(f.tipText()->alpha(), 0.0);
    EXPECT_LT(f.tipText()->alpha(), 1.0);
    f.advance(270);
    EXPECT_EQ(f.scenes().overlayName(), "");
  }
}

TEST(TipOverlay, ALongTextWidensTheBoxOnOneLine) {
  OverlayFixture f;
  f.app->showTip("短");
  const double shortWidth = f.scenes().overlay()->view().child(0)->width();
  f.app->showTip("感謝您的協助，請提供此店家的正確資訊");
  f.advance(1);
  const auto* box = f.scenes().overlay()->view().child(0);
  EXPECT_GT(box->width(), shortWidth);
  // The box follows the measured text with 20 to spare, so this holds for whatever font width the
  // host reports.
  EXPECT_DOUBLE_EQ(box->width(), f.tipText()->textWidth() + 20);
  EXPECT_EQ(f.tipText()->metrics().lines, 1);
}

TEST(TipOverlay, ReplacedByLoadingNeverHidesIt) {
  OverlayFixture f;
  f.app->showTip("已送出");
  f.advance(300);
  f.app->showLoading();
  // The tip would have hidden itself within two seconds of being shown; a timer left over from it
  // would close the loading overlay in this time.
  f.advance(5000);
  EXPECT_EQ(f.scenes().overlayName(), "loadProgress");
  f.app->hideLoading();
  f.advance(10);
  EXPECT_EQ(f.scenes().overlayName(), "");
}

TEST(TipOverlay, ReplacedByAnotherTipNeverHidesItsSuccessor) {
  OverlayFixture f;
  f.app->showTip("一", 1000);
  f.advance(1000);
  f.app->showTip("二", 3000);
  // The clock is now at 2500 ms. The second tip came up at 1000 and stays until 1000 + 200 + 3000
  // = 4200, so it must be fully opaque here.
  f.advance(1500);  // the first tip's fade would have ended here
  ASSERT_NE(f.tipText(), nullptr);
  EXPECT_EQ(f.tipText()->text(), "二");
  EXPECT_DOUBLE_EQ(f.tipText()->alpha(), 1.0);
}

// The tip hidden by hideLoading just before its own fade ends, and a new loading overlay
// shown at once: when the fade ends the tip, still finishing its exit beneath, must hide
// only itself.
TEST(TipOverlay, ItsFadeEndingAfterItWasHiddenLeavesTheNextLoadingUp) {
  for (const engine::Effect effect : {engine::Effect::None, engine::Effect::Fade}) {
    OverlayFixture f;
    f.app->showTip("已送出", 1000);
    f.advance(200 + 1000 + 450);
    ASSERT_NE(f.tipText(), nullptr);
    f.app->hideLoading(effect, 200);
    f.app->showLoading();
    f.advance(100);  // the tip's fade has ended
    EXPECT_EQ(f.scenes().overlayName(), "loadProgress");
    f.advance(1000);
    EXPECT_EQ(f.scenes().overlayName(), "loadProgress");
  }
}

TEST(LoadingOverlay, BlocksTapsOnTheScreenWhileATipLetsThemThrough) {
  OverlayFixture f;
  f.tap();
  EXPECT_EQ(f.taps, 1);
  f.app->showLoading();
  f.advance(250);
  f.tap();
  EXPECT_EQ(f.taps, 1);
  auto* loading = dynamic_cast<LoadProgressScene*>(f.scenes().overlay());
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->spinner()->running());
  // The tip takes the place of the loading overlay, so taps get through again without a call to
  // hideLoading.
  f.app->showTip("好");
  f.advance(250);
  f.tap();
  EXPECT_EQ(f.taps, 2);
}

TEST(LoadingOverlay, IsHiddenOnSuccessAndOnFailure) {
  for (bool fails : {false, true}) {
    OverlayFixture f;
    if (fails)
      f.http().fail("/v1/meal/test/city", "down", {.delayMs = 100});
    else
      f.http().succeed("/v1/meal/test/city", kAreas, {.delayMs = 100});
    f.screen().load();
    // The answer is due at 100 ms: the overlay is checked at 50 and again at 110.
    f.advance(50);
    EXPECT_EQ(f.scenes().overlayName(), "loadProgress");
    f.advance(60);
    EXPECT_EQ(f.answers, 1);
    EXPECT_EQ(f.scenes().overlayName(), "");
  }
}

TEST(LoadingOverlay, AScreenRemovedBeforeItsAnswerIsNeverTouched) {
  OverlayFixture f;
  f.http().succeed("/v1/meal/test/city", kAreas, {.delayMs = 100});
  f.screen().load();
  f.advance(20);
  f.app->gotoScene("about");
  f.scenes().removeScene("tap");
  // The tip is to stay 3000 ms, so if it were missing at 220 ms, only the answer due at 100 could
  // have hidden it.
  f.app->showTip("其他", 3000);
  f.advance(200);
  EXPECT_EQ(f.answers, 0);
  // The answer did not hide the tip that is up now.
  EXPECT_EQ(f.scenes().overlayName(), "alertTip");
  EXPECT_FALSE(f.scenes().hasScene("tap"));
}

// Scenes are opened by string, so the compiler can't notice a name that lost its registration. The
// app is never started here: the names must be known once it is built.
TEST(SceneNames, EveryScreenAndOverlayIsRegistered) {
  AppFixture f;
  for (const char* name : {"load",
                           "index",
                           "store_detail",
                           "favorite",
                           "location",
                           "location_search_result",
                           "search_input",
                           "add_store",
                           "user_add_list",
                           "report_input",
                           "activity",
                           "webview",
                           "bull_img",
                           "video_menu",
                           "video_list",
                           "video_detail",
                           "search_video_input",
                           "ios_open_video",
                           "about",
                           "term_services",
                           "menu",
                           "loadProgress",
                           "alertTip",
                           "sortFloatBtn",
                           "selectType",
                           "stars",
                           "report_pop",
                           "activityDetail"})
    EXPECT_TRUE(f.scenes().registered(name)) << name;
}

}  // namespace
}  // namespace qinghe::app::testing
