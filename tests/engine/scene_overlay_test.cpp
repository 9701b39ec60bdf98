/*
 * Tests overlays shown above a screen, with time moved by hand through `advance`. The scenes write
 * to one log what they were told, tapped or called for, and the tests compare it as a whole, so an
 * extra event fails as surely as a missing one. The fixture opens the screen "index" first, which
 * gives overlays a parent. From there the tests follow an overlay through showing, blocking
 * touches, replacement and exit, and check that callbacks of a removed scene never run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/scene/scene_manager.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

using Log = std::vector<std::string>;

// A screen covered by a full-screen tap area. Overlays tell it what they do through a call
// of its own, which the engine knows nothing of.
class ParentScene : public Scene {
 public:
  explicit ParentScene(Log& log) : log_(log) {}
  void create(const SceneParams&) override {
    auto* area = view().add<Rect>(320, 480);
    area->setAnchor(0, 0);
    // Only Ended is logged, so one tap makes one entry.
    area->setTouchListener([this](TouchEvent& e) {
      if (e.phase == TouchPhase::Ended) log_.push_back("screen tap");
      return true;
    });
  }
  void told(const std::string& what) { log_.push_back(what); }

 private:
  Log& log_;
};

// The overlay's parent as a ParentScene, or null.
ParentScene* parentScene(const Scene& overlay) {
  // A dynamic_cast of a null pointer is null too, so callers need a single test for both cases: no
  // parent at all, and a parent of another type.
  return dynamic_cast<ParentScene*>(overlay.parent());
}

// An overlay with a button in the bottom-right corner (270..320 x 430..480).
class ButtonOverlay : public Scene {
 public:
  explicit ButtonOverlay(Log& log) : log_(log) {}
  void create(const SceneParams&) override {
    auto* b = view().add<Rect>(50, 50);
    // With the anchor at (0, 0) the position is the top-left corner, so a 50 by 50 button at (270,
    // 430) reaches exactly to the corner at (320, 480).
    b->setAnchor(0, 0);
    b->setPosition(270, 430);
    b->setTouchListener([this](TouchEvent& e) {
      if (e.phase == TouchPhase::Ended) log_.push_back("overlay tap");
      return true;
    });
  }
  void show(Phase p, const SceneParams&) override {
    // Acts in the Will phase only, so a showing or hiding is told once and not once per phase.
    if (ParentScene* beneath = parentScene(*this); p == Phase::Will && beneath)
      beneath->told("began");
  }
  void hide(Phase p) override {
    if (ParentScene* beneath = parentScene(*this); p == Phase::Will && beneath)
      beneath->told("ended");
  }

 private:
  Log& log_;
};

// The log is declared before the manager and so outlives the scenes that hold a reference to it.
// ParentScene does not log its own lifecycle, which leaves the log empty when a test begins.
struct OverlayFixture : testing::StageFixture {
  Log log;
  SceneManager scenes{stage, tweens, dispatcher};
  OverlayFixture() {
    scenes.add("index", [this] { return std::make_unique<ParentScene>(log); });
    scenes.add("plain", [] { return std::make_unique<Scene>(); });
    scenes.add("button", [this] { return std::make_unique<ButtonOverlay>(log); });
    scenes.gotoScene("index");
  }
  void tap(double x, double y) {
    touch(TouchPhase::Began, x, y);
    touch(TouchPhase::Ended, x, y);
  }
};

// The same spot is tapped during the fade-in, after it and once the overlay has gone; only the
// last tap reaches the screen. The tap at (300, 460) falls on the overlay's own button, which a
// modal overlay must keep working.
TEST_F(OverlayFixture, ModalOverlayBlocksTouchesBelowButKeepsItsOwn) {
  scenes.showOverlay("button", {Modality::Modal, Effect::Fade, 200, {}});
  tap(10, 10);  // during the fade-in too
  advance(300);
  tap(10, 10);
  tap(300, 460);
  EXPECT_EQ(log, (Log{"began", "overlay tap"}));
  scenes.hideOverlay();
  tap(10, 10);
  EXPECT_EQ(log, (Log{"began", "overlay tap", "ended", "screen tap"}));
}

TEST_F(OverlayFixture, NonModalOverlayLetsTouchesThroughWhereItHasNothing) {
  scenes.showOverlay("button", {Modality::NotModal, Effect::None, 0, {}});
  tap(10, 10);
  // Here the button lies above the screen's tap area and takes the touch alone, so no second
  // "screen tap" follows.
  tap(300, 460);
  EXPECT_EQ(log, (Log{"began", "screen tap", "overlay tap"}));
}

TEST_F(OverlayFixture, OverlayReachesTheScreenBeneathAsTheScreensOwnType) {
  scenes.showOverlay("plain");
  Scene* o = scenes.overlay();
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->isOverlay());
  ASSERT_EQ(o->parent(), scenes.scene("index"));
  ASSERT_NE(parentScene(*o), nullptr);
  parentScene(*o)->told("sorted by rating");
  EXPECT_EQ(log, (Log{"sorted by rating"}));

  // Over a screen of another type the overlay finds no one to tell.
  scenes.add("other", [] { return std::make_unique<Scene>(); });
  scenes.gotoScene("other");
  // The parent link leads to whichever screen is current. It is set here as well, yet the typed
  // lookup gives null because "other" is a bare Scene.
  scenes.showOverlay("plain");
  ASSERT_NE(scenes.overlay()->parent(), nullptr);
  EXPECT_EQ(parentScene(*scenes.overlay()), nullptr);
}

// Removing the screen beneath leaves the overlay up, unlike going to another screen. The overlay
// therefore has to see its parent become null, or it would keep a pointer to a destroyed scene.
TEST_F(OverlayFixture, ParentIsGoneOnceItsSceneIsRemoved) {
  scenes.showOverlay("plain");
  Scene* o = scenes.overlay();
  scenes.removeScene("index");
  EXPECT_EQ(o->parent(), nullptr);
  EXPECT_EQ(scenes.overlayName(), "plain");
}

TEST_F(OverlayFixture, OverlayHidesWithASlideThenIsDestroyed) {
  scenes.showOverlay("button", {Modality::Modal, Effect::None, 0, {}});
  scenes.hideOverlay({Effect::SlideLeft, 200});
  // An overlay on its way out keeps its name until the exit ends. Halfway through the 200 ms it
  // has moved half of the 320 width, to -160.
  EXPECT_EQ(scenes.overlayName(), "button");
  advance(100);
  EXPECT_NEAR(scenes.overlay()->view().x(), -160, 1e-6);
  scenes.hideOverlay();  // already hiding: nothing more
  // Together with the first 100 ms this completes the slide, so the second hide call neither cut
  // it short nor started it afresh.
  advance(100);
  EXPECT_EQ(scenes.overlayName(), "");
  EXPECT_FALSE(scenes.hasScene("button"));
  tap(10, 10);
  EXPECT_EQ(log.back(), "screen tap");
}

TEST_F(OverlayFixture, OverlayTransitionsAreHalfwayAtHalfTime) {
  struct Case {
    Effect effect;
    double showX, showAlpha;  // halfway in, from the side or from transparent
    double hideX, hideAlpha;  // halfway out
  };
  // For an overlay Fade and CrossFade look alike: nothing has to fade out first, so it is at 0.5
  // at half time, whereas a new screen under Fade is still transparent then.
  const Case cases[] = {
      {Effect::Fade, 0, 0.5, 0, 0.5},
      {Effect::CrossFade, 0, 0.5, 0, 0.5},
      {Effect::SlideLeft, 160, 1, -160, 1},  // in from the right, out to the left
      {Effect::SlideRight, -160, 1, 160, 1},
  };
  for (const Case& c : cases) {
    // A scoped enum has no stream output, so the number is what tells the failing row apart in a
    // message.
    const int effect = static_cast<int>(c.effect);
    scenes.showOverlay("plain", {Modality::NotModal, c.effect, 200, {}});
    advance(100);
    // This reference is good only until the exit ends. After the last advance the view has been
    // destroyed with its overlay, so the closing check asks the manager instead.
    const Group& in = scenes.overlay()->view();
    EXPECT_NEAR(in.x(), c.showX, 1e-6) << "effect " << effect;
    EXPECT_NEAR(in.alpha(), c.showAlpha, 1e-6) << "effect " << effect;
    advance(100);
    EXPECT_EQ(in.x(), 0);
    EXPECT_EQ(in.alpha(), 1);
    scenes.hideOverlay({c.effect, 200});
    advance(100);
    EXPECT_NEAR(in.x(), c.hideX, 1e-6) << "effect " << effect;
    EXPECT_NEAR(in.alpha(), c.hideAlpha, 1e-6) << "effect " << effect;
    advance(100);
    EXPECT_EQ(scenes.overlay(), nullptr);
  }
}

// One name belongs to the screen that is already up, the other to nothing registered. Both are
// refused with false and no overlay appears.
TEST_F(OverlayFixture, ScreenNameCannotBeShownAsOverlay) {
  EXPECT_FALSE(scenes.showOverlay("index"));
  EXPECT_FALSE(scenes.showOverlay("nothing"));
  EXPECT_EQ(scenes.overlayName(), "");
}

// A tip-like overlay: after `time` ms it fades and then hides whatever overlay is up.
class TipOverlay : public Scene {
 public:
  explicit TipOverlay(Log& log) : log_(log) {}
  void create(const SceneParams& p) override {
    box_ = view().add<Rect>(100, 30);
    // The delay defaults to 1000 ms when no "time" is given. The timer and the tween are started
    // through the scene, which ties them to its life; that matters because the last callback hides
    // whichever overlay is up, not this one by name.
    after(p.value("time", 1000), [this] {
      log_.push_back("tip fades");
      tween(box_, {{Prop::Alpha, 0}}, TweenOptions{500, 0, Easing::Linear, [this] {
                                                     log_.push_back("tip hides overlay");
                                                     manager().hideOverlay();
                                                   }});
    });
  }
  void destroy() override { log_.push_back("tip destroyed"); }

 private:
  Log& log_;
  Rect* box_ = nullptr;
};

// At 1100 ms the tip is 100 ms into its 500 ms fade when it is replaced. The tween would have
// ended at 1600 ms and hidden "plain", so the missing "tip hides overlay" entry proves that its
// callback was dropped.
TEST_F(OverlayFixture, ReplacedTipNeverHidesItsReplacement) {
  scenes.add("alertTip", [this] { return std::make_unique<TipOverlay>(log); });
  scenes.showOverlay("alertTip", {Modality::NotModal, Effect::Fade, 200, {{"time", 1000}}});
  advance(1100);  // fading now
  scenes.showOverlay("plain", {Modality::Modal, Effect::None, 0, {}});
  advance(2000);
  EXPECT_EQ(log, (Log{"tip fades", "tip destroyed"}));
  EXPECT_EQ(scenes.overlayName(), "plain");
}

TEST_F(OverlayFixture, TipHidesItselfAfterItsTime) {
  scenes.add("alertTip", [this] { return std::make_unique<TipOverlay>(log); });
  scenes.showOverlay("alertTip", {Modality::NotModal, Effect::Fade, 200, {{"time", 3000}}});
  // The delay counts from the creation of the tip and includes the 200 ms fade-in. It fires at
  // 3000 ms exactly, and the tween ends 500 ms later.
  advance(2999);
  EXPECT_TRUE(log.empty());
  advance(1);
  EXPECT_EQ(log, (Log{"tip fades"}));
  advance(500);
  EXPECT_EQ(log, (Log{"tip fades", "tip hides overlay", "tip destroyed"}));
  EXPECT_EQ(scenes.overlayName(), "");
}

// Holds a timer, a tween and a request-style callback, each writing to the scene's own
// members and to a shared log; after removal none may run (ASan catches a use after free).
class BusyScene : public Scene {
 public:
  // Both pointers refer to variables of the test, so the results can still be read after the scene
  // has gone.
  BusyScene(std::function<void()>* pending, std::vector<int>* ran) : pending_(pending), ran_(ran) {}
  void create(const SceneParams&) override {
    auto* r = view().add<Rect>(10, 10);
    after(100, [this] { hit(1); });
    tween(r, {{Prop::X, 100}}, TweenOptions{300, 0, Easing::Linear, [this] { hit(2); }});
    // This rectangle survives the removal of the scene's view, so its tween is not stopped by
    // losing its target. The scene's token, passed in the options, is what ties the callback to
    // the scene.
    auto* outside = stage().sceneLayer().add<Rect>(10, 10);  // not in the view
    tweens().to(outside, {{Prop::Y, 100}},
                TweenOptions{300, 0, Easing::Linear, [this] { hit(3); }, token()});
    *pending_ = lifetime().bind(std::function<void()>([this] { hit(4); }));
  }

 private:
  void hit(int what) {
    hits_.push_back(what);
    ran_->push_back(what);
  }
  std::function<void()>* pending_;
  std::vector<int>* ran_;
  std::vector<int> hits_;
};

// The clock does not move before the removal, so none of the callbacks can have run by then and an
// empty list really means that they were dropped.
TEST_F(OverlayFixture, CallbacksAreDroppedAfterRemove) {
  std::function<void()> answer;
  std::vector<int> ran;
  scenes.add("busy", [&] { return std::make_unique<BusyScene>(&answer, &ran); });
  scenes.gotoScene("busy");
  scenes.gotoScene("index");
  scenes.removeScene("busy");
  answer();  // a request answered in the same step
  advance(1000);
  answer();  // and one answered later
  // The name is shown a second time, now as an overlay: a fresh scene is created, puts a new
  // callback into `answer` and is destroyed by the hide. Overlays thus have to meet the same rule
  // as removed screens.
  scenes.showOverlay("busy");
  scenes.hideOverlay();
  advance(1000);
  answer();
  EXPECT_TRUE(ran.empty());
}

// A screen that removes itself from its own touch handler and goes elsewhere.
class SelfRemovingScene : public Scene {
 public:
  explicit SelfRemovingScene(Log& log) : log_(log) {}
  void create(const SceneParams&) override {
    auto* r = view().add<Rect>(320, 480);
    r->setAnchor(0, 0);
    r->setTouchListener([this](TouchEvent& e) {
      if (e.phase != TouchPhase::Ended) return true;
      // The scene's destroy runs during this call, but the object itself has to live until the
      // handler returns: the lines after it still use name(), manager() and log_.
      manager().removeScene(name());
      manager().gotoScene("index");
      log_.push_back("still here: " + name());
      return true;
    });
  }
  void destroy() override { log_.push_back("destroy"); }

 private:
  Log& log_;
};

TEST_F(OverlayFixture, SceneMayRemoveItselfFromItsOwnHandler) {
  scenes.add("self", [this] { return std::make_unique<SelfRemovingScene>(log); });
  scenes.gotoScene("self");
  tap(10, 10);
  // "destroy" coming first shows that the removal was not put off until after the handler.
  EXPECT_EQ(log, (Log{"destroy", "still here: self"}));
  EXPECT_EQ(scenes.currentSceneName(), "index");
  EXPECT_FALSE(scenes.hasScene("self"));
  // Lets frames pass after the removal, so that anything still pointing at the old scene would be
  // used here.
  advance(100);
}

// A change to a less visible state is reported when the transition starts, a change to Shown only
// when it has ended. Native content tied to the screen is thus out of the way for the whole of a
// transition.
TEST_F(OverlayFixture, NativeVisibilityFollowsTheScene) {
  Log seen;
  auto names = [&](SceneVisibility v) {
    switch (v) {
      case SceneVisibility::Shown:
        return "shown";
      case SceneVisibility::Covered:
        return "covered";
      case SceneVisibility::Hidden:
        return "hidden";
      case SceneVisibility::Destroyed:
        return "destroyed";
    }
    return "";
  };
  scenes.add("other", [] { return std::make_unique<Scene>(); });
  Scene* index = scenes.scene("index");
  EXPECT_EQ(index->visibility(), SceneVisibility::Shown);
  index->addVisibilityListener([&](SceneVisibility v) { seen.push_back(names(v)); });
  scenes.showOverlay("plain", {Modality::Modal, Effect::Fade, 200, {}});
  scenes.hideOverlay({Effect::Fade, 200});
  // The overlay is already hiding but still fading, so the screen beneath stays covered until the
  // fade is over.
  EXPECT_EQ(seen, (Log{"covered"}));
  advance(300);
  EXPECT_EQ(seen, (Log{"covered", "shown"}));
  scenes.gotoScene("other", {Effect::Fade, 200, {}});
  EXPECT_EQ(seen.back(), "hidden");
  advance(300);
  scenes.gotoScene("index", {Effect::Fade, 200, {}});
  EXPECT_EQ(seen.back(), "hidden");
  advance(300);
  EXPECT_EQ(seen.back(), "shown");
  scenes.gotoScene("other");
  // Removal reports Destroyed as the last state. It also means that the listener, which refers to
  // the local `seen`, goes before that variable does.
  scenes.removeScene("index");
  EXPECT_EQ(seen, (Log{"covered", "shown", "hidden", "shown", "hidden", "destroyed"}));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Logs its hide and destroy, so the end of its exit can be seen.
class LoggedOverlay : public Scene {
 public:
  LoggedOverlay(Log& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void create(const SceneParams&) override {
    auto* panel = view().add<Rect>(100, 480);
    panel->setAnchor(0, 0);
  }
  void hide(Phase p) override {
    log_.push_back(tag_ + (p == Phase::Will ? " hide will" : " hide did"));
  }
  void destroy() override { log_.push_back(tag_ + " destroy"); }

 private:
  Log& log_;
  std::string tag_;
};

TEST_F(OverlayFixture, AnOverlayReplacedWhileHidingFinishesItsExitBeneathTheNewOne) {
  scenes.add("drawer", [this] { return std::make_unique<LoggedOverlay>(log, "drawer"); });
  scenes.add("chips", [this] { return std::make_unique<LoggedOverlay>(log, "chips"); });
  scenes.showOverlay("drawer");
  advance(10);
  // Once it is replaced, the drawer can no longer be reached through the manager, so its view is
  // kept here to watch the slide. The reference must not be used after the drawer's destroy.
  Group& drawer = scenes.overlay()->view();
  log.clear();

  scenes.hideOverlay({Effect::SlideLeft, 200});
  advance(50);
  // From this call on the manager names only the new overlay, though the old one is still moving;
  // its Did phase and destroy are still owed.
  scenes.showOverlay("chips", {Modality::NotModal, Effect::Fade, 200});
  EXPECT_EQ(scenes.overlayName(), "chips");
  EXPECT_FALSE(scenes.hasScene("drawer"));
  advance(50);
  // Half way through its slide, still drawn.
  EXPECT_LT(drawer.x(), 0);
  EXPECT_GT(drawer.x(), -320);
  EXPECT_EQ(log, (Log{"drawer hide will"}));

  // This brings the slide to 220 ms, past its 200, so the drawer finishes and is destroyed while
  // "chips" stays up.
  advance(120);
  EXPECT_EQ(log, (Log{"drawer hide will", "drawer hide did", "drawer destroy"}));
  EXPECT_EQ(scenes.overlayName(), "chips");
  scenes.hideOverlay();
  EXPECT_EQ(scenes.overlayName(), "");
}

// No time passes between the hide and the move, so the 200 ms fade is cut off. The drawer still
// gets its Did phase before destroy, and the plain overlay above it leaves no entries.
TEST_F(OverlayFixture, GoingToAnotherScreenEndsALeavingOverlayAtOnce) {
  scenes.add("other", [] { return std::make_unique<Scene>(); });
  scenes.add("drawer", [this] { return std::make_unique<LoggedOverlay>(log, "drawer"); });
  scenes.showOverlay("drawer");
  advance(10);
  scenes.hideOverlay({Effect::Fade, 200});
  scenes.showOverlay("plain");
  log.clear();
  scenes.gotoScene("other");
  EXPECT_EQ(log, (Log{"drawer hide did", "drawer destroy"}));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Closes itself `closeAt` ms after its creation, as a drawer does when its own slide ends.
class SelfClosingOverlay : public Scene {
 public:
  explicit SelfClosingOverlay(Log& log) : log_(log) {}
  void create(const SceneParams& p) override {
    view().add<Rect>(100, 480)->setAnchor(0, 0);
    after(p.value("closeAt", 100), [this] {
      log_.push_back("closes itself");
      // Passing itself limits the request to this overlay. The form without an argument would hide
      // whichever overlay had taken its place.
      manager().hideOverlay(*this);
    });
  }
  void hide(Phase p) override {
    // Logs the Will phase alone, so the log shows whether a second request to hide started the
    // exit again.
    if (p == Phase::Will) log_.push_back("drawer hide will");
  }
  void destroy() override { log_.push_back("drawer destroy"); }

 private:
  Log& log_;
};

// In each case the drawer's timer is due at 100 ms. In the last two a 200 ms slide begins at 50
// ms, so the timer fires while the drawer is leaving and the exit must run on to 250 ms. The names
// are checked at 110 ms and at 410 ms, on either side of that end.
TEST_F(OverlayFixture, AnOverlayHidingItselfHidesOnlyItself) {
  enum class Before { Nothing, HiddenBySlide, HiddenAndReplaced };
  struct Case {
    const char* name;
    Before before;
    // Overlay up once its own close has run, and 300 ms later.
    std::string upAfterClose, upLater;
    Log log;
  };
  const std::vector<Case> cases = {
      {"still up: it hides at once",
       Before::Nothing,
       "",
       "",
       {"closes itself", "drawer hide will", "drawer destroy"}},
      {"already hiding: its exit goes on",
       Before::HiddenBySlide,
       "drawer",
       "",
       {"drawer hide will", "closes itself", "drawer destroy"}},
      {"replaced while hiding: the new overlay stays",
       Before::HiddenAndReplaced,
       "plain",
       "plain",
       {"drawer hide will", "closes itself", "drawer destroy"}},
  };
  scenes.add("drawer", [this] { return std::make_unique<SelfClosingOverlay>(log); });
  for (const Case& c : cases) {
    log.clear();
    scenes.showOverlay("drawer", {Modality::Modal, Effect::None, 0, {{"closeAt", 100}}});
    advance(50);
    if (c.before != Before::Nothing) scenes.hideOverlay({Effect::SlideLeft, 200});
    if (c.before == Before::HiddenAndReplaced) scenes.showOverlay("plain");
    advance(60);
    EXPECT_EQ(scenes.overlayName(), c.upAfterClose) << c.name;
    advance(300);
    EXPECT_EQ(scenes.overlayName(), c.upLater) << c.name;
    EXPECT_EQ(log, c.log) << c.name;
    // Takes down what the case left up, "plain" in the last one, so that the next case starts with
    // no overlay.
    scenes.hideOverlay();
    advance(10);
  }
}

TEST_F(OverlayFixture, HidingAScreenOrAGoneOverlayByIdentityDoesNothing) {
  scenes.showOverlay("plain");
  Scene* first = scenes.overlay();
  // A screen is not an overlay, so this request must leave the overlay above it alone.
  scenes.hideOverlay(*scenes.scene("index"));
  EXPECT_EQ(scenes.overlay(), first);
  // A request made from a handler runs after the handler; by then its overlay has gone.
  struct Replacer : Scene {
    void create(const SceneParams&) override {
      // Both calls wait until the replacer has been shown. The first then replaces it, and the
      // second names a scene that is no longer up, so it must not fall on the new "plain".
      manager().showOverlay("plain");
      manager().hideOverlay(*this);
    }
  };
  scenes.add("replacer", [] { return std::make_unique<Replacer>(); });
  scenes.showOverlay("replacer");
  EXPECT_EQ(scenes.overlayName(), "plain");
  EXPECT_NE(scenes.overlay(), first);
  EXPECT_EQ(scenes.currentSceneName(), "index");
}

}  // namespace
}  // namespace engine
