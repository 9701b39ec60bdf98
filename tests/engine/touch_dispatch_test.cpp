/*
 * Sends touches through the fixture's dispatcher and checks which objects hear them, and in what
 * order. Most tests set up boxes whose listeners append to one shared log, send the phases by hand
 * and compare the log with the expected sequence. A listener that answers false lets the touch go
 * on to what lies beneath or to the parent group; true ends the search. Without a focus each phase
 * is routed by its position; setFocus ties a touch id to one object until the touch ends, or the
 * focus is released or handed over.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/display/circle.h"
#include "engine/display/rect.h"
#include "support/param_names.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

// Adds the shared log to the fixture. All listeners made by logger() write to the same vector, so
// it shows the order between objects as well as the phases each one heard.
struct TouchDispatch : testing::StageFixture {
  std::vector<std::string> log;

  // A listener that logs "name:phase" and answers `handled`.
  TouchListener logger(const std::string& name, bool handled) {
    // The name and the answer are captured by value because the listener outlives this call.
    return [this, name, handled](TouchEvent& e) {
      // Indexed by the value of the phase, so the order here must match that of TouchPhase.
      static const char* phases[] = {"began", "moved", "ended", "cancelled"};
      log.push_back(name + ":" + phases[static_cast<int>(e.phase)]);
      return handled;
    };
  }
  // Places the box with its top left corner at (x, y) in the group's coordinates; the anchor of 0,
  // 0 makes the position mean that corner. A box added later lies above earlier ones.
  Rect* box(Group& g, double x, double y, double w, double h, const std::string& name,
            bool handled) {
    Rect* r = g.add<Rect>(w, h);
    r->setAnchor(0, 0);
    r->setPosition(x, y);
    r->setName(name);
    r->setTouchListener(logger(name, handled));
    return r;
  }
};

TEST_F(TouchDispatch, TopmostListenerFirstAndUnhandledTouchesGoBeneath) {
  box(stage.sceneLayer(), 0, 0, 100, 100, "under", true);
  box(stage.sceneLayer(), 0, 0, 50, 50, "over", false);
  // Both boxes contain (10, 10). "over" is asked first and declines, so "under" hears the touch
  // too and makes the result true.
  EXPECT_TRUE(touch(TouchPhase::Began, 10, 10));
  EXPECT_EQ(log, (std::vector<std::string>{"over:began", "under:began"}));
  log.clear();
  // Only "under" reaches (80, 80), and no focus was set, so the end of the touch goes there by
  // position.
  touch(TouchPhase::Ended, 80, 80);
  EXPECT_EQ(log, (std::vector<std::string>{"under:ended"}));
}

TEST_F(TouchDispatch, GroupListenerHearsTouchesOnItsChildrenAfterThem) {
  Group* g = stage.sceneLayer().add<Group>();
  g->setPosition(100, 100);
  g->setTouchListener(logger("group", true));
  box(*g, 0, 0, 20, 20, "child", false);
  // The group's offset puts the child at 100 to 120 on the stage, so (110, 110) hits it.
  touch(TouchPhase::Began, 110, 110);
  EXPECT_EQ(log, (std::vector<std::string>{"child:began", "group:began"}));
  log.clear();
  touch(TouchPhase::Ended, 150, 150);  // beside the child: the group has no shape of its own
  EXPECT_TRUE(log.empty());
}

// One combination of an object's own flags and its parent's visibility, with the expected result;
// what is the title shown in the test's output.
struct HitCase {
  const char* what;
  bool visible;
  double alpha;
  HitTest hit;
  bool parentVisible;
  bool expectHit;
};

void PrintTo(const HitCase& c, std::ostream* os) {
  *os << testing::titleAsName(c.what);
}

class HitFlags : public TouchDispatch, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitFlags, VisibilityAlphaAndHitTestDecide) {
  const HitCase c = GetParam();
  Group* parent = stage.sceneLayer().add<Group>();
  parent->setVisible(c.parentVisible);
  Rect* r = box(*parent, 0, 0, 50, 50, "r", true);
  r->setVisible(c.visible);
  r->setAlpha(c.alpha);
  r->setHitTest(c.hit);
  // The parent has no listener, so the touch is handled exactly when the box itself was hit.
  EXPECT_EQ(touch(TouchPhase::Began, 25, 25), c.expectHit) << c.what;
}

// Normal needs a visible object, a visible parent and an alpha above 0; even 0.01 is enough.
// Always is hit regardless of all three, including inside a hidden group.
INSTANTIATE_TEST_SUITE_P(
    Table, HitFlags,
    ::testing::Values(HitCase{"shown", true, 1, HitTest::Normal, true, true},
                      HitCase{"invisible", false, 1, HitTest::Normal, true, false},
                      HitCase{"alpha 0", true, 0, HitTest::Normal, true, false},
                      HitCase{"faint", true, 0.01, HitTest::Normal, true, true},
                      HitCase{"invisible tap area", false, 1, HitTest::Always, true, true},
                      HitCase{"transparent tap area", true, 0, HitTest::Always, true, true},
                      HitCase{"in a hidden group", true, 1, HitTest::Normal, false, false},
                      HitCase{"tap area in a hidden group", true, 1, HitTest::Always, false,
                              true}));

TEST_F(TouchDispatch, ContainersClipHitsAndCirclesAreRound) {
  Container* c = stage.sceneLayer().add<Container>(50, 50);
  c->setAnchor(0, 0);
  box(*c, 0, 0, 200, 200, "inside", true);
  EXPECT_TRUE(touch(TouchPhase::Began, 40, 40));
  EXPECT_FALSE(touch(TouchPhase::Began, 60, 60, 2));

  Circle* dot = stage.sceneLayer().add<Circle>(10);
  dot->setPosition(200, 200);
  dot->setTouchListener(logger("dot", true));
  // With radius 10, (205, 205) is about 7.1 from the centre and hits; (209, 209) is about 12.7
  // away and misses, though it is within 10 on each axis.
  EXPECT_TRUE(stage.hitObject(205, 205) == dot);
  EXPECT_TRUE(stage.hitObject(209, 209) == nullptr) << "corner of the box, outside the circle";
}

TEST_F(TouchDispatch, AnObjectScaledToNothingIsNotHit) {
  // A pop-up about to grow from its centre: nothing of it is on screen yet.
  Group* popup = stage.sceneLayer().add<Group>();
  popup->setPosition(200, 200);
  popup->setScale(0, 0);
  box(*popup, 0, 0, 50, 50, "popup", true);
  // (25, 25) is within the box's own range of 0 to 50, so it would count as a hit if the point
  // reached the box without the group's transform.
  EXPECT_FALSE(touch(TouchPhase::Began, 25, 25));
  EXPECT_EQ(stage.hitObject(25, 25), nullptr);
  EXPECT_TRUE(log.empty());
}

TEST_F(TouchDispatch, FocusKeepsLaterPhasesUntilTheTouchEnds) {
  Rect* button = box(stage.sceneLayer(), 0, 0, 50, 50, "button", true);
  box(stage.sceneLayer(), 100, 0, 50, 50, "other", true);
  // Replaces the listener from box(), so the log gets plain "button" entries without a phase.
  button->setTouchListener([&](TouchEvent& e) {
    log.push_back("button");
    if (e.phase == TouchPhase::Began) dispatcher.setFocus(e.id, button);
    return true;
  });
  touch(TouchPhase::Began, 10, 10);
  touch(TouchPhase::Moved, 120, 10);  // over "other", but the button holds the touch
  touch(TouchPhase::Ended, 120, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"button", "button", "button"}));
  log.clear();
  // The focus belonged to touch 1 and ended with it, so touch 2 is free to reach "other".
  touch(TouchPhase::Began, 120, 10, 2);  // a new touch goes by position again
  EXPECT_EQ(log, (std::vector<std::string>{"other:began"}));
}

TEST_F(TouchDispatch, ReleasingTheFocusReturnsToNormalDispatch) {
  Rect* a = box(stage.sceneLayer(), 0, 0, 50, 50, "a", true);
  box(stage.sceneLayer(), 100, 0, 50, 50, "b", true);
  touch(TouchPhase::Began, 10, 10);
  // The focus can also be set between events, outside a listener.
  dispatcher.setFocus(1, a);
  EXPECT_EQ(dispatcher.focus(1), a);
  dispatcher.releaseFocus(1);
  // With the focus gone the move goes by position, so "b" hears it although it never heard the
  // touch begin.
  touch(TouchPhase::Moved, 120, 10);
  EXPECT_EQ(log, (std::vector<std::string>{"a:began", "b:moved"}));
}

TEST_F(TouchDispatch, HandOverCancelsThePreviousHolderAndRoutesTheRestToTheTaker) {
  Group* scroll = stage.sceneLayer().add<Group>();
  scroll->setTouchListener(logger("scroll", true));
  Rect* card = scroll->add<Rect>(100, 50);
  card->setAnchor(0, 0);
  card->setTouchListener([&](TouchEvent& e) {
    static const char* phases[] = {"began", "moved", "ended", "cancelled"};
    log.push_back(std::string("card:") + phases[static_cast<int>(e.phase)]);
    if (e.phase == TouchPhase::Began) dispatcher.setFocus(e.id, card);
    // Measured from where the touch began, not from the last move: from 20 to 24 is 4 and stays
    // with the card, while 30 makes 10 and passes the limit of 5.
    if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 5) {
      dispatcher.handOver(e.id, scroll);
    }
    return true;
  });
  touch(TouchPhase::Began, 20, 20);
  touch(TouchPhase::Moved, 20, 24);
  touch(TouchPhase::Moved, 20, 30);  // 10 units: handed to the scroll view
  touch(TouchPhase::Moved, 20, 40);
  touch(TouchPhase::Ended, 20, 45);
  // The card hears the move that triggers the hand-over and is then cancelled. The scroll group
  // does not get that move again; its first event is the next one, to 40.
  EXPECT_EQ(log, (std::vector<std::string>{"card:began", "card:moved", "card:moved",
                                           "card:cancelled", "scroll:moved", "scroll:ended"}));
}

TEST_F(TouchDispatch, SecondFingerCountsOnlyWithMultiTouchOn) {
  std::vector<TouchId> ids;
  Rect* area = box(stage.sceneLayer(), 0, 0, 320, 480, "area", true);
  area->setTouchListener([&](TouchEvent& e) {
    ids.push_back(e.id);
    return true;
  });
  touch(TouchPhase::Began, 10, 10, 1);
  touch(TouchPhase::Began, 50, 50, 2);
  touch(TouchPhase::Moved, 55, 55, 2);
  touch(TouchPhase::Ended, 55, 55, 2);
  touch(TouchPhase::Ended, 10, 10, 1);
  // All three events of finger 2 are dropped while finger 1 is down, which leaves the began and
  // ended of finger 1.
  EXPECT_EQ(ids, (std::vector<TouchId>{1, 1}));

  ids.clear();
  dispatcher.setMultiTouch(MultiTouch::On);
  touch(TouchPhase::Began, 10, 10, 1);
  touch(TouchPhase::Began, 50, 50, 2);
  touch(TouchPhase::Moved, 55, 55, 2);
  touch(TouchPhase::Ended, 55, 55, 2);
  touch(TouchPhase::Ended, 10, 10, 1);
  // With multi-touch on, all five events arrive in the order they were sent.
  EXPECT_EQ(ids, (std::vector<TouchId>{1, 2, 2, 2, 1}));
}

TEST_F(TouchDispatch, AFingerAfterTheFirstIsLiftedBecomesTheOneThatCounts) {
  box(stage.sceneLayer(), 0, 0, 320, 480, "area", true);
  touch(TouchPhase::Began, 10, 10, 1);
  touch(TouchPhase::Ended, 10, 10, 1);
  // The new finger has an id not seen before: what counts is that no other finger is down, not the
  // number.
  touch(TouchPhase::Began, 10, 10, 7);
  EXPECT_EQ(log.back(), "area:began");
  // Began and ended of finger 1, then began of finger 7.
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(TouchDispatch, AThrowingListenerIsContainedAndTheTouchGoesOn) {
  box(stage.sceneLayer(), 0, 0, 100, 100, "under", true);
  Rect* over = box(stage.sceneLayer(), 0, 0, 100, 100, "over", true);
  over->setTouchListener([](TouchEvent&) -> bool { throw std::runtime_error("bad tap"); });
  std::vector<std::string> errors;
  loop.setErrorListener(
      [&](const std::string&, const std::string& message) { errors.push_back(message); });
  // The exception counts as not handled, so the touch goes on to "under", whose answer makes the
  // result true. The exception's text goes to the loop's error listener.
  EXPECT_TRUE(touch(TouchPhase::Began, 10, 10));
  EXPECT_EQ(errors, (std::vector<std::string>{"bad tap"}));
  EXPECT_EQ(log, (std::vector<std::string>{"under:began"}));
}

// Run under ASan: the listener removes its own object, and the focus it held is dropped.
TEST_F(TouchDispatch, AListenerMayRemoveItsObject) {
  Rect* r = box(stage.sceneLayer(), 0, 0, 100, 100, "r", true);
  r->setTouchListener([&](TouchEvent& e) {
    dispatcher.setFocus(e.id, r);
    // The listener does not use r after this call, as the object may be gone by then.
    r->removeSelf();
    return true;
  });
  EXPECT_TRUE(touch(TouchPhase::Began, 10, 10));
  EXPECT_EQ(dispatcher.focus(1), nullptr);
  // The box was the only object on the layer, so with its focus dropped as well nothing is left to
  // handle the end of the touch.
  EXPECT_FALSE(touch(TouchPhase::Ended, 10, 10));
  EXPECT_EQ(stage.sceneLayer().numChildren(), 0u);
}

}  // namespace
}  // namespace engine
