/*
 * Checks the spinner's stepped rotation and the switch in its checkbox and radio styles. The
 * spinner tests move the clock and read the angle; the switch tests send touches to the box and
 * read the state, the frame shown and the presses reported. The last two tests join a switch to a
 * scroll view, first one that takes over a drag and then one that has been destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/widgets/scroll_view.h"
#include "engine/widgets/spinner.h"
#include "engine/widgets/switch.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

using WidgetFixture = testing::StageFixture;

TEST_F(WidgetFixture, SpinnerTurnsAnticlockwiseTenDegreesEveryTwentyMs) {
  auto* sp = stage.sceneLayer().add<Spinner>(SpinnerOptions{"images/sp.png", 20, 20});
  EXPECT_TRUE(sp->loaded());
  advance(100);
  EXPECT_EQ(sp->rotation(), 0);
  sp->start();
  advance(19);
  EXPECT_EQ(sp->rotation(), 0);
  advance(1);
  EXPECT_DOUBLE_EQ(sp->rotation(), -10);
  // 360 ms since the start make 18 steps of 10 degrees, so -180. The next 360 ms complete the
  // turn, and the angle wraps to 0 instead of reading -360.
  advance(340);
  EXPECT_DOUBLE_EQ(sp->rotation(), -180);
  advance(360);  // 720 ms: a full turn
  EXPECT_NEAR(sp->rotation(), 0, 1e-9);
  sp->stop();
  advance(200);
  EXPECT_NEAR(sp->rotation(), 0, 1e-9);
  sp->start();
  advance(40);
  EXPECT_DOUBLE_EQ(sp->rotation(), -20);
  sp->removeSelf();
  advance(200);  // its timer went with it
  // -1 means that no timer is pending, so removing the spinner while it turned left none behind.
  EXPECT_EQ(loop.nextTimerDue(), -1);
}

TEST_F(WidgetFixture, SpinnerStepAndIntervalAreSettable) {
  // The last two values are the step of 30 degrees and the interval of 50 ms: 100 ms give two
  // steps, -60. A second timer from the repeated start would double that.
  auto* sp = stage.sceneLayer().add<Spinner>(SpinnerOptions{"images/sp.png", 40, 40, 30, 50});
  sp->start();
  sp->start();  // a second start changes nothing
  advance(100);
  EXPECT_DOUBLE_EQ(sp->rotation(), -60);
}

// Presses the switch where its box is.
struct SwitchFixture : testing::StageFixture {
  // Takes the centre from the box's current bounds, so it still hits the switch after it has been
  // moved or scrolled.
  void press(Switch* s) {
    const Bounds b = s->box().contentBounds();
    const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    touch(TouchPhase::Began, x, y);
    touch(TouchPhase::Ended, x, y);
  }
};

TEST_F(SwitchFixture, CheckboxFlipsAndReportsEachPress) {
  std::vector<std::string> presses;
  SwitchOptions o;
  o.label = "素食";
  o.onPress = [&](Switch& s) { presses.push_back(s.label() + (s.isOn() ? " on" : " off")); };
  auto* cb = stage.sceneLayer().add<Switch>(o);
  cb->setPosition(10, 10);
  // The sheet is two frames side by side: frame 0 empty, frame 1 ticked.
  EXPECT_EQ(cb->box().frameCount(), 2);
  EXPECT_EQ(cb->box().frames().frameWidth, cb->box().pixelWidth() / 2);
  EXPECT_EQ(cb->box().frame(), 0);
  press(cb);
  EXPECT_TRUE(cb->isOn());
  EXPECT_EQ(cb->box().frame(), 1);
  press(cb);
  EXPECT_EQ(cb->box().frame(), 0);
  EXPECT_EQ(presses, (std::vector<std::string>{"素食 on", "素食 off"}));
  // A touch released away from the switch is no press.
  touch(TouchPhase::Began, 20, 20);
  touch(TouchPhase::Ended, 200, 300);
  EXPECT_FALSE(cb->isOn());
  EXPECT_EQ(presses.size(), 2u);
}

// Switches that share a parent group form one radio set. Both groups hold a "是" and a "否", and a
// press in one must leave the other as it was.
TEST_F(SwitchFixture, RadioButtonsInOneGroupKeepExactlyOneOn) {
  auto make = [&](Group& g, const char* label, SwitchState s, double y) {
    SwitchOptions o;
    o.style = SwitchStyle::Radio;
    o.initial = s;
    o.label = label;
    auto* r = g.add<Switch>(o);
    r->setPosition(10, y);
    return r;
  };
  auto* owner = stage.sceneLayer().add<Group>();
  auto* yes = make(*owner, "是", SwitchState::On, 10);
  auto* no = make(*owner, "否", SwitchState::Off, 40);
  auto* card = stage.sceneLayer().add<Group>();
  auto* cardYes = make(*card, "是", SwitchState::On, 100);
  auto* cardNo = make(*card, "否", SwitchState::Off, 130);

  auto states = [&] {
    return std::vector<bool>{yes->isOn(), no->isOn(), cardYes->isOn(), cardNo->isOn()};
  };
  press(no);
  EXPECT_EQ(states(), (std::vector<bool>{false, true, true, false}));
  press(no);  // pressing the one that is on keeps it on
  EXPECT_EQ(states(), (std::vector<bool>{false, true, true, false}));
  press(yes);
  EXPECT_EQ(states(), (std::vector<bool>{true, false, true, false}));
  // Setting the state from code turns the sibling off just as a press does.
  cardNo->setState(SwitchState::On);
  EXPECT_EQ(states(), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(cardNo->box().frame(), 1);
  EXPECT_EQ(cardYes->box().frame(), 0);
}

TEST_F(SwitchFixture, SwitchInAScrollViewHandsADragOver) {
  ScrollViewOptions so;
  so.height = 100;
  so.momentum = Momentum::Off;
  auto* sv = stage.sceneLayer().add<ScrollView>(tweens, so);
  auto* filler = sv->content().add<Group>();
  SwitchOptions o;
  o.scrollView = sv;
  auto* cb = filler->add<Switch>(o);
  cb->setPosition(10, 10);
  auto* below = filler->add<Switch>(SwitchOptions{});
  // Placed far below the view's height of 100 to make the content long enough to scroll.
  below->setPosition(10, 300);
  touch(TouchPhase::Began, 20, 20);
  touch(TouchPhase::Moved, 20, 15);
  // 5 units is still within what the switch keeps as a press; the move to 14 makes it 6 and hands
  // the touch over. The view then scrolls from 14 to -6, which is 20.
  EXPECT_DOUBLE_EQ(sv->scrollY(), 0);
  touch(TouchPhase::Moved, 20, 14);
  touch(TouchPhase::Moved, 20, -6);
  touch(TouchPhase::Ended, 20, -6);
  EXPECT_DOUBLE_EQ(sv->scrollY(), 20);
  // The drag began on the switch but must not flip it, since the view had the touch when it ended.
  EXPECT_FALSE(cb->isOn());
  press(cb);
  EXPECT_TRUE(cb->isOn());
}

// Run under ASan: the switch lies beside a scroll view that has gone.
TEST_F(SwitchFixture, ASwitchOutlivingItsScrollViewActsAsOneWithout) {
  ScrollViewOptions so;
  so.top = 200;
  so.height = 100;
  auto* sv = stage.sceneLayer().add<ScrollView>(tweens, so);
  SwitchOptions o;
  o.scrollView = sv;
  auto* cb = stage.sceneLayer().add<Switch>(o);
  cb->setPosition(10, 10);
  sv->removeSelf();
  advance(20);  // the frame destroys the scroll view
  touch(TouchPhase::Began, 20, 20);
  // 20 units would be a hand-over if the view still existed. Here the switch keeps the touch, and
  // the release back at (22, 22) counts as a press.
  touch(TouchPhase::Moved, 20, 40);
  touch(TouchPhase::Moved, 22, 22);
  touch(TouchPhase::Ended, 22, 22);
  EXPECT_TRUE(cb->isOn());
}

}  // namespace
}  // namespace engine
