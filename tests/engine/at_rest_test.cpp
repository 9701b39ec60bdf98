/*
 * Checks that a picture which does not change costs nothing: no dirty marks on the stage, no
 * frames wanted from the loop and, for a hidden spinner, no timer. The tests share a fixture that
 * supplies the stage, loop and tweens and moves virtual time with advance(). Marks are compared as
 * differences of a running counter, while framesWanted() is asked at chosen moments. Most tests
 * also show the opposite case, where a visible change does mark or a busy listener does want
 * frames, so that a counter stuck at zero would not pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/display/circle.h"
#include "engine/display/image.h"
#include "engine/display/line.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"
#include "engine/widgets/spinner.h"
#include "support/param_names.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

// What a picture at rest costs: the stage's dirty marks and whether frames are wanted.
struct AtRest : testing::StageFixture {
  // Marks added by fn.
  std::uint64_t marksOf(const std::function<void()>& fn) {
    // The counter is read before and after, so marks from building the scene do not count.
    const std::uint64_t before = stage.dirtyMarks();
    fn();
    return stage.dirtyMarks() - before;
  }
};

// One row of the table; the title also becomes the test's name through titleAsName.
struct SetterCase {
  const char* title;
  // Builds an object on the stage and returns a setter call that repeats its current value.
  std::function<std::function<void()>(Group&)> make;
};

class EqualValues : public AtRest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(EqualValues, SettingTheValueAnObjectHasMarksNothing) {
  // make() builds the object and gives it its values here, outside marksOf, so that only the
  // repeated setter calls are measured.
  const std::function<void()> again = GetParam().make(stage.sceneLayer());
  EXPECT_EQ(marksOf(again), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EverySetter, EqualValues,
    ::testing::Values(
        SetterCase{"RectSize",
                   [](Group& g) {
                     auto* r = g.add<Rect>(10, 20);
                     // The lambda runs after make() has returned, so it holds the object's pointer
                     // by value; the object itself stays in the group.
                     return [r] {
                       r->setWidth(10);
                       r->setHeight(20);
                       r->setSize(10, 20);
                     };
                   }},
        SetterCase{"RectLooks",
                   [](Group& g) {
                     auto* r = g.add<Rect>(10, 20, Color{1, 0, 0, 1});
                     r->setStroke(Color{0, 0, 0, 1}, 2);
                     r->setCornerRadius(3);
                     return [r] {
                       r->setFill(Color{1, 0, 0, 1});
                       r->setStroke(Color{0, 0, 0, 1}, 2);
                       r->setCornerRadius(3);
                     };
                   }},
        SetterCase{"TextStyle",
                   [](Group& g) {
                     auto* t = g.add<Text>("店家", TextStyle{.size = 12, .wrapWidth = 80});
                     return [t] {
                       t->setText("店家");
                       // Covers the style as a whole; the calls after it repeat single parts of
                       // the same style.
                       t->setStyle(t->style());
                       t->setColor(t->style().color);
                       t->setFontSize(12);
                       t->setWrapWidth(80);
                     };
                   }},
        SetterCase{"ImageSize",
                   [](Group& g) {
                     auto* i = g.add<Image>("images/back.png", 30, 30);
                     return [i] {
                       i->setWidth(30);
                       i->setHeight(30);
                       i->setSize(30, 30);
                     };
                   }},
        SetterCase{"Circle",
                   [](Group& g) {
                     auto* c = g.add<Circle>(5, Color{0, 1, 0, 1});
                     c->setStroke(Color{0, 0, 0, 1}, 1);
                     return [c] {
                       c->setRadius(5);
                       c->setFill(Color{0, 1, 0, 1});
                       c->setStroke(Color{0, 0, 0, 1}, 1);
                     };
                   }},
        SetterCase{
            "Line",
            [](Group& g) {
              auto* l = g.add<Line>(std::vector<Point>{{0, 0}, {5, 5}}, Color{0, 0, 0, 1}, 2);
              return [l] {
                l->setColor(Color{0, 0, 0, 1});
                l->setStrokeWidth(2);
              };
            }},
        SetterCase{"ContainerSize",
                   [](Group& g) {
                     auto* c = g.add<Container>(50, 60);
                     return [c] {
                       c->setWidth(50);
                       c->setHeight(60);
                     };
                   }},
        SetterCase{"FrontMostToFront",
                   [](Group& g) {
                     // A sibling behind it gives the order a meaning: the last one added is
                     // already in front, so toFront() has nothing to move.
                     g.add<Rect>(10, 10);
                     auto* last = g.add<Rect>(10, 10);
                     return [last] { last->toFront(); };
                   }},
        SetterCase{"StageBackground",
                   [](Group& g) {
                     // Set once beforehand, so that the returned call repeats the colour instead
                     // of changing it. Holding g by reference works because it is the stage's
                     // scene layer, which outlives make().
                     g.stage().setBackground(Color{0.9, 0.9, 0.9, 1});
                     return [&g] { g.stage().setBackground(Color{0.9, 0.9, 0.9, 1}); };
                   }}),
    [](const ::testing::TestParamInfo<SetterCase>& info) {
      return testing::titleAsName(info.param.title);
    });

TEST_F(AtRest, ChangesToObjectsThatAreNotDrawnMarkNothing) {
  // Four ways of not being drawn: under an invisible group, under a group with alpha 0, invisible
  // itself, and outside the stage's tree.
  Group* hidden = stage.sceneLayer().add<Group>();
  hidden->setVisible(false);
  Rect* underHidden = hidden->add<Rect>(10, 10);
  Group* clear = stage.sceneLayer().add<Group>();
  clear->setAlpha(0);
  Rect* underClear = clear->add<Rect>(10, 10);
  Rect* invisible = stage.sceneLayer().add<Rect>(10, 10);
  invisible->setVisible(false);
  // A group outside the tree, where the scene manager keeps the views of hidden screens.
  Group parked(stage);
  Rect* offTree = parked.add<Rect>(10, 10);

  for (Rect* r : {underHidden, underClear, invisible, offTree}) {
    EXPECT_EQ(marksOf([r] {
                // Position and rotation move away from their current values, so the zero does not
                // come from the equal-value case. Alpha ends at 1 again, so it does not keep the
                // objects from being drawn when they are shown below.
                r->setX(r->x() + 5);
                r->setRotation(r->rotation() + 10);
                r->setFill(Color{0, 0, 1, 1});
                r->setAlpha(0.5);
                r->setAlpha(1);
              }),
              0u);
  }
  EXPECT_EQ(marksOf([&] { parked.add<Rect>(5, 5)->removeSelf(); }), 0u);
  EXPECT_EQ(marksOf([&] { stage.sceneLayer().add<Rect>(5, 5)->setVisible(false); }), 2u)
      << "adding a shown object changes the picture; hiding it again too";

  // Showing again, or bringing the group into the tree, is a change.
  EXPECT_GT(marksOf([&] { hidden->setVisible(true); }), 0u);
  EXPECT_GT(marksOf([&] { clear->setAlpha(0.5); }), 0u);
  EXPECT_GT(marksOf([&] { invisible->setVisible(true); }), 0u);
  // The rectangle moves from parked into the scene layer. The same setX() that marked nothing
  // above then does mark.
  EXPECT_GT(marksOf([&] { stage.sceneLayer().insert(offTree); }), 0u);
  EXPECT_GT(marksOf([&] { offTree->setX(offTree->x() + 1); }), 0u);
}

TEST_F(AtRest, SpinnerRestsWithoutATimerWhileItIsNotDrawnAndPicksUpWhenItIs) {
  Group* screen = stage.sceneLayer().add<Group>();
  screen->setVisible(false);
  auto* sp = screen->add<Spinner>(SpinnerOptions{"images/sp.png", 20, 20});
  // Starting while hidden only records the wish: running() is true but turning() is false. A next
  // timer of -1 means that none is pending, so nothing wakes the loop for the spinner's sake.
  sp->start();
  advance(200);
  EXPECT_TRUE(sp->running());
  EXPECT_FALSE(sp->turning());
  EXPECT_EQ(sp->rotation(), 0);
  EXPECT_EQ(loop.nextTimerDue(), -1);
  EXPECT_FALSE(loop.framesWanted());

  screen->setVisible(true);
  advance(20);  // the first frame finds it drawn, the first step follows 20 ms later
  EXPECT_TRUE(sp->turning());
  advance(20);
  // One step has been taken in the 40 ms since it was shown, and a step turns it by -10 degrees.
  EXPECT_DOUBLE_EQ(sp->rotation(), -10);

  screen->setVisible(false);
  advance(100);  // the next step finds it hidden
  EXPECT_FALSE(sp->turning());
  // Read only after the spinner has noticed that it is hidden, so that a last step cannot fall
  // between this value and the comparison.
  const double rested = sp->rotation();
  const std::uint64_t marks = stage.dirtyMarks();
  advance(1000);
  EXPECT_EQ(sp->rotation(), rested);
  EXPECT_EQ(stage.dirtyMarks(), marks);

  // Stopped while hidden, so showing the screen again must not pick the turning up as it did
  // before.
  sp->stop();
  screen->setVisible(true);
  advance(200);
  EXPECT_FALSE(sp->turning()) << "a stopped spinner stays still when shown";
  EXPECT_EQ(sp->rotation(), rested);
}

TEST_F(AtRest, FramesAreWantedWhileAListenerAsksForThem) {
  bool busy = true;
  int frames = 0;
  Lifetime owner;
  // The last argument is asked whether the listener wants frames. This one says no, yet it is
  // still called on the frames that advance() brings.
  loop.addFrameListener([&](TimeMs) { ++frames; }, owner.token(), "passive", [] { return false; });
  EXPECT_FALSE(loop.framesWanted()) << "the stage, tweens and a passive listener want none";
  advance(50);
  EXPECT_GT(frames, 0) << "a passive listener runs on the frames that come";
  const FrameListenerId busyOne =
      loop.addFrameListener([](TimeMs) {}, owner.token(), "busy", [&] { return busy; });
  EXPECT_TRUE(loop.framesWanted());
  busy = false;
  EXPECT_FALSE(loop.framesWanted());
  // Back to true before the removal; otherwise the false below could come from the flag rather
  // than from the listener being gone.
  busy = true;
  loop.removeFrameListener(busyOne);
  EXPECT_FALSE(loop.framesWanted());
  // Without a predicate a listener wants frames for as long as it is registered and its owner
  // lives.
  loop.addFrameListener([](TimeMs) {}, owner.token(), "always");
  EXPECT_TRUE(loop.framesWanted());
  owner.reset();
  EXPECT_FALSE(loop.framesWanted()) << "listeners of an owner that has gone want nothing";
}

TEST_F(AtRest, TweensAndRemovalsWantFramesOnlyUntilTheyAreDone) {
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  tweens.to(r, {{Prop::X, 100}}, TweenOptions{.duration = 200});
  EXPECT_TRUE(loop.framesWanted());
  advance(250);
  EXPECT_FALSE(loop.framesWanted());
  // The first tween has left x at 100 and the width has been 10 from the start, so each step
  // writes the value already there.
  tweens.to(r, {{Prop::X, 100}, {Prop::Width, 10}}, TweenOptions{.duration = 200});
  EXPECT_EQ(marksOf([&] { advance(250); }), 0u) << "a tween to the values there changes nothing";

  // Removal is finished by a later frame, so one is wanted until then. r must not be used after
  // that frame.
  r->removeSelf();
  EXPECT_TRUE(loop.framesWanted()) << "the next frame collects it";
  advance(20);
  EXPECT_FALSE(loop.framesWanted());
}

TEST_F(AtRest, PumpTellsWhetherAnythingRan) {
  EXPECT_FALSE(loop.pump());
  loop.post([] {});
  EXPECT_TRUE(loop.pump());
  Lifetime gone;
  loop.post([] {}, gone.token());
  // The owner goes after the work was queued, so its token has to be checked when pump() reaches
  // the work, not only when it is posted.
  gone.reset();
  EXPECT_FALSE(loop.pump()) << "work of an owner that has gone does not count";
}

TEST_F(AtRest, AScrollViewAtRestAfterAFlickWantsNoFramesAndMarksNothing) {
  ScrollViewOptions o;
  o.height = 400;
  o.scrollBar = ScrollBar::Shown;
  auto* sv = stage.sceneLayer().add<ScrollView>(tweens, o);
  // Ten rows of 100 make 1000 units of content in a view 400 high, which leaves 600 to scroll.
  for (int i = 0; i < 10; ++i) {
    auto* row = sv->content().add<Rect>(320, 100);
    row->setAnchor(0, 0);
    row->setY(i * 100.0);
  }
  // The finger moves up 100 units in 40 ms, 25 at a time. It lifts where the last move left it
  // with no time in between, so the view still has speed and moves on by itself.
  touch(TouchPhase::Began, 100, 300);
  for (int i = 1; i <= 4; ++i) {
    advance(10);
    touch(TouchPhase::Moved, 100, 300 - 25.0 * i);
  }
  touch(TouchPhase::Ended, 100, 200);
  EXPECT_TRUE(sv->moving());
  advance(3000);
  EXPECT_FALSE(sv->moving());
  EXPECT_FALSE(loop.framesWanted());
  // A further 5 seconds with the scroll bar enabled must not mark the picture either.
  EXPECT_EQ(marksOf([&] { advance(5000); }), 0u);
}

}  // namespace
}  // namespace engine
