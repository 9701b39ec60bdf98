/*
 * Drives a scene manager with small scenes that write their lifecycle calls to a shared log, then
 * compares the log with the expected order. A table covers changes without an effect, where all
 * events come before the call returns. The tests after it use effects with a duration, where the
 * Will phases run at once and the Did phases wait until virtual time has been advanced to the end.
 * Others check touches, calls made from inside handlers, and parameters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/scene/scene_manager.h"
#include "support/param_names.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

using Log = std::vector<std::string>;

// Writes each lifecycle event as "<name>:<event>".
class LogScene : public Scene {
 public:
  // The log is held by reference and has to outlive the scene.
  explicit LogScene(Log& log) : log_(log) {}
  void create(const SceneParams&) override { put("create"); }
  void show(Phase p, const SceneParams&) override {
    put(p == Phase::Will ? "show will" : "show did");
  }
  void hide(Phase p) override { put(p == Phase::Will ? "hide will" : "hide did"); }
  void destroy() override { put("destroy"); }

 private:
  void put(const char* what) { log_.push_back(name() + ":" + what); }
  Log& log_;
};

// Members are destroyed in reverse order, so the manager and the scenes it holds go before the log
// they write to. Keep `log` declared ahead of `scenes`.
struct SceneFixture : testing::StageFixture {
  Log log;
  SceneManager scenes{stage, tweens, dispatcher};
  SceneFixture() {
    // Only factories are registered here; a scene is made when it is first shown. Nothing marks o1
    // and o2 as overlays: that depends on the call that shows them.
    for (const char* n : {"a", "b", "c", "o1", "o2"})
      scenes.add(n, [this] { return std::make_unique<LogScene>(log); });
  }
};

using Action = std::function<void(SceneManager&)>;

// The name is captured by copy, because the action runs long after the temporary string made from
// the literal has gone. The helpers below do the same.
Action go(const std::string& name) {
  return [name](SceneManager& m) { m.gotoScene(name); };
}
Action remove(const std::string& name) {
  return [name](SceneManager& m) { m.removeScene(name); };
}
Action overlay(const std::string& name) {
  return [name](SceneManager& m) { m.showOverlay(name); };
}
Action hideOverlay() {
  return [](SceneManager& m) { m.hideOverlay(); };
}

// `current` is the expected name of the current screen once the actions have run. Overlays never
// change it, and it is empty when the current screen was removed.
struct LifecycleCase {
  const char* title;
  std::vector<Action> setup;  // run first; its events are not checked
  std::vector<Action> actions;
  Log expected;
  std::string current;
};

void PrintTo(const LifecycleCase& c, std::ostream* os) {
  *os << testing::titleAsName(c.title);
}

class SceneLifecycleOrder : public SceneFixture,
                            public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(SceneLifecycleOrder, EventsComeInOrder) {
  const LifecycleCase& c = GetParam();
  for (const auto& a : c.setup)
    a(scenes);
  // Clearing here separates the two lists, so `expected` holds only what the actions caused.
  log.clear();
  for (const auto& a : c.actions)
    a(scenes);
  EXPECT_EQ(log, c.expected);
  EXPECT_EQ(scenes.currentSceneName(), c.current);
}

// The rows fix these rules: a new screen is created before the old one hears anything; the Will
// phases of both come before the Did phases of both; hiding a screen keeps it, so showing it again
// brings no second create; and an overlay is destroyed whenever it goes down. Going to another
// screen takes the overlay down first, before the new screen is even created.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneLifecycleOrder,
    ::testing::Values(
        LifecycleCase{"first", {}, {go("a")}, {"a:create", "a:show will", "a:show did"}, "a"},
        LifecycleCase{"goto another",
                      {go("a")},
                      {go("b")},
                      {"b:create", "a:hide will", "b:show will", "a:hide did", "b:show did"},
                      "b"},
        LifecycleCase{"re-show without create",
                      {go("a"), go("b")},
                      {go("a")},
                      {"b:hide will", "a:show will", "b:hide did", "a:show did"},
                      "a"},
        LifecycleCase{"goto current does nothing", {go("a")}, {go("a")}, {}, "a"},
        LifecycleCase{
            "remove hidden, then created afresh",
            {go("a"), go("b")},
            {remove("a"), go("a")},
            {"a:destroy", "a:create", "b:hide will", "a:show will", "b:hide did", "a:show did"},
            "a"},
        LifecycleCase{"remove current",
                      {go("a")},
                      {remove("a")},
                      {"a:hide will", "a:hide did", "a:destroy"},
                      ""},
        LifecycleCase{
            "remove current, then go on",
            {go("a")},
            {remove("a"), go("b")},
            {"a:hide will", "a:hide did", "a:destroy", "b:create", "b:show will", "b:show did"},
            "b"},
        LifecycleCase{"remove unknown", {go("a")}, {remove("zz")}, {}, "a"},
        LifecycleCase{"overlay show and hide",
                      {go("a")},
                      {overlay("o1"), hideOverlay()},
                      {"o1:create", "o1:show will", "o1:show did", "o1:hide will", "o1:hide did",
                       "o1:destroy"},
                      "a"},
        LifecycleCase{"overlay replaces overlay",
                      {go("a"), overlay("o1")},
                      {overlay("o2")},
                      {"o1:hide will", "o1:hide did", "o1:destroy", "o2:create", "o2:show will",
                       "o2:show did"},
                      "a"},
        LifecycleCase{"overlay shown again is created again",
                      {go("a"), overlay("o1"), hideOverlay()},
                      {overlay("o1")},
                      {"o1:create", "o1:show will", "o1:show did"},
                      "a"},
        LifecycleCase{"hide without overlay", {go("a")}, {hideOverlay()}, {}, "a"},
        LifecycleCase{"goto takes the overlay down",
                      {go("a"), overlay("o1")},
                      {go("b")},
                      {"o1:hide will", "o1:hide did", "o1:destroy", "b:create", "a:hide will",
                       "b:show will", "a:hide did", "b:show did"},
                      "b"},
        LifecycleCase{"remove the overlay by name",
                      {go("a"), overlay("o1")},
                      {remove("o1")},
                      {"o1:hide will", "o1:hide did", "o1:destroy"},
                      "a"}));

TEST_F(SceneFixture, FadeRunsInVirtualTimeThenDidPhasesFire) {
  scenes.gotoScene("a");
  log.clear();
  // The call returns after create and the two Will phases. The Did phases are held back for the
  // 200 ms of the fade.
  scenes.gotoScene("b", {Effect::Fade, 200, {}});
  EXPECT_EQ(log, (Log{"b:create", "a:hide will", "b:show will"}));
  EXPECT_TRUE(scenes.transitioning());
  advance(100);
  // First half: the old screen fades out; the new one waits transparent.
  EXPECT_NEAR(scenes.scene("a")->view().alpha(), 0.0, 1e-9);
  EXPECT_NEAR(scenes.scene("b")->view().alpha(), 0.0, 1e-9);
  advance(50);
  // At 150 ms the new screen is 50 ms into its own 100 ms half, so its alpha is about 0.5.
  EXPECT_NEAR(scenes.scene("b")->view().alpha(), 0.5, 0.1);
  // This brings the time to 199 ms, the last moment at which the Did phases must still be missing.
  advance(49);
  EXPECT_EQ(log.size(), 3u);
  advance(1);  // t = 200 is a frame
  EXPECT_EQ(log, (Log{"b:create", "a:hide will", "b:show will", "a:hide did", "b:show did"}));
  EXPECT_FALSE(scenes.transitioning());
  EXPECT_EQ(scenes.scene("b")->view().alpha(), 1.0);
  // The hidden screen is off the display tree, at rest for its next showing.
  EXPECT_FALSE(stage.sceneLayer().indexOf(&scenes.scene("a")->view()).has_value());
  EXPECT_EQ(scenes.scene("a")->view().alpha(), 1.0);
}

// Both screens travel together by one content width. At 150 of 300 ms the new one is half a width
// to the right and the old one half a width to the left.
TEST_F(SceneFixture, SlideLeftMovesBothScreens) {
  scenes.gotoScene("a");
  scenes.gotoScene("b", {Effect::SlideLeft, 300, {}});
  EXPECT_EQ(scenes.scene("b")->view().x(), stage.contentWidth());
  advance(150);
  EXPECT_NEAR(scenes.scene("b")->view().x(), stage.contentWidth() / 2, 1e-6);
  EXPECT_NEAR(scenes.scene("a")->view().x(), -stage.contentWidth() / 2, 1e-6);
  advance(150);
  EXPECT_EQ(scenes.scene("b")->view().x(), 0);
  EXPECT_FALSE(scenes.transitioning());
}

TEST_F(SceneFixture, GotoDuringTransitionFinishesItFirst) {
  scenes.gotoScene("a");
  scenes.gotoScene("b", {Effect::CrossFade, 200, {}});
  advance(50);
  log.clear();
  // The cross-fade has run for only 50 of its 200 ms. The new call completes it on the spot, so
  // the Did phases of a and b are logged before c is created and no scene misses its second phase.
  scenes.gotoScene("c", {Effect::Fade, 200, {}});
  EXPECT_EQ(log, (Log{"a:hide did", "b:show did", "c:create", "b:hide will", "c:show will"}));
  advance(400);
  EXPECT_EQ(log.back(), "c:show did");
  EXPECT_EQ(scenes.currentSceneName(), "c");
  // Removing a screen in the middle of a transition is just as safe.
  scenes.gotoScene("a", {Effect::Fade, 200, {}});
  advance(30);
  // 30 ms into the fade from c to a, the leaving screen is removed first and then the arriving
  // one. Time then runs past the planned end of the fade, where nothing may be left that still
  // refers to either of them.
  scenes.removeScene("c");
  scenes.removeScene("a");
  advance(300);
  EXPECT_EQ(scenes.currentSceneName(), "");
  EXPECT_FALSE(scenes.hasScene("a"));
  EXPECT_FALSE(scenes.transitioning());
}

// The final tap is the control: it shows that the listener works, so the earlier zero comes from
// the transition and not from a badly placed rectangle. Going back to a has no effect given, so
// touches reach it at once.
TEST_F(SceneFixture, TouchesAreSwallowedDuringAScreenTransition) {
  scenes.gotoScene("a");
  int taps = 0;
  auto* r = scenes.scene("a")->view().add<Rect>(320, 480);
  r->setAnchor(0, 0);
  r->setTouchListener([&](TouchEvent& e) {
    if (e.phase == TouchPhase::Began) ++taps;
    return true;
  });
  scenes.gotoScene("b", {Effect::Fade, 200, {}});
  touch(TouchPhase::Began, 10, 10);
  touch(TouchPhase::Ended, 10, 10);
  EXPECT_EQ(taps, 0);
  advance(250);
  scenes.gotoScene("a");
  touch(TouchPhase::Began, 10, 10);
  touch(TouchPhase::Ended, 10, 10);
  EXPECT_EQ(taps, 1);
}

// HitTest::Always lets an area take touches although it is invisible. A hidden screen must
// therefore be kept from touches by more than the visibility of its parts.
TEST_F(SceneFixture, HiddenScreenTakesNoTouchesEvenOnInvisibleTapAreas) {
  scenes.gotoScene("a");
  int taps = 0;
  auto* area = scenes.scene("a")->view().add<Rect>(320, 480);
  area->setAnchor(0, 0);
  area->setVisible(false);
  area->setHitTest(HitTest::Always);
  area->setTouchListener([&](TouchEvent&) { return ++taps, true; });
  scenes.gotoScene("b");
  touch(TouchPhase::Began, 10, 10);
  touch(TouchPhase::Ended, 10, 10);
  EXPECT_EQ(taps, 0);
}

// A screen whose create opens another screen and an overlay: the calls wait until the
// current step is over and then run in order.
class RedirectScene : public LogScene {
 public:
  using LogScene::LogScene;
  void create(const SceneParams& p) override {
    LogScene::create(p);
    manager().showOverlay("o1");
    manager().gotoScene("c");
  }
};

// The log shows the queue at work: r finishes both of its phases first, then o1 is shown in full,
// and only then does the move to c run, which takes o1 down again. Were the calls run inside
// create, o1 would appear before r had been shown.
TEST_F(SceneFixture, CallsFromHandlersAreQueued) {
  scenes.add("r", [this] { return std::make_unique<RedirectScene>(log); });
  scenes.gotoScene("a");
  log.clear();
  scenes.gotoScene("r");
  EXPECT_EQ(log,
            (Log{"r:create", "a:hide will", "r:show will", "a:hide did", "r:show did", "o1:create",
                 "o1:show will", "o1:show did", "o1:hide will", "o1:hide did", "o1:destroy",
                 "c:create", "r:hide will", "c:show will", "r:hide did", "c:show did"}));
}

TEST_F(SceneFixture, ParamsReachCreateAndShow) {
  SceneParams seen;
  struct P : Scene {
    // Has no initial value; the factory sets it before the manager gets the scene. The manager
    // outlives the test's `seen`, so the pointer may be used only while the test body runs.
    SceneParams* seen;
    void show(Phase p, const SceneParams& params) override {
      if (p == Phase::Did) *seen = params;
    }
  };
  scenes.add("p", [&] {
    auto s = std::make_unique<P>();
    s->seen = &seen;
    return s;
  });
  scenes.gotoScene("p", {Effect::None, 0, {{"key", "k1"}, {"page", "index"}}});
  EXPECT_EQ(seen["key"], "k1");
  scenes.gotoScene("a");
  // The scene already exists, so this goes through show without a create, and the new parameters
  // must still reach it and be stored in params().
  scenes.gotoScene("p", {Effect::None, 0, {{"key", "k2"}}});
  EXPECT_EQ(seen["key"], "k2");
  EXPECT_EQ(scenes.scene("p")->params()["key"], "k2");
  // An unregistered name is reported by the return value.
  EXPECT_FALSE(scenes.gotoScene("unknown"));
}

}  // namespace
}  // namespace engine
