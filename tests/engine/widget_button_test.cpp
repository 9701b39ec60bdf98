#include "engine/widgets/button.h"

#include <gtest/gtest.h>

#include "engine/display/rect.h"
#include "engine/widgets/scroll_view.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

// A 100 x 40 button at (20, 50), in a scroll view when asked.
struct ButtonFixture : testing::StageFixture {
  Button* make(ScrollView* scroll = nullptr) {
    Group& parent = scroll ? scroll->content() : stage.sceneLayer();
    button = parent.add<Button>(ButtonOptions{
        .width = 100, .height = 40, .scrollView = scroll, .onPress = [this] { ++presses; }});
    button->setPosition(20, 50);
    return button;
  }
  Button* button = nullptr;
  int presses = 0;
};

TEST_F(ButtonFixture, AReleaseOverItPressesAndFlashesFor50ms) {
  make();
  EXPECT_EQ(button->area().alpha(), 0);
  touch(TouchPhase::Began, 30, 60);
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(button->area().alpha(), 0);
  touch(TouchPhase::Ended, 110, 85);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(button->area().alpha(), 1);
  advance(kFlashMs - 1);
  EXPECT_EQ(button->area().alpha(), 1);
  advance(1);
  EXPECT_EQ(button->area().alpha(), 0);
}

TEST_F(ButtonFixture, NoPressWhenReleasedOutsideOrAfterLosingTheTouch) {
  make();
  touch(TouchPhase::Began, 30, 60);
  touch(TouchPhase::Ended, 200, 60);
  // A touch that began elsewhere.
  touch(TouchPhase::Began, 200, 200);
  touch(TouchPhase::Ended, 30, 60);
  // A touch whose focus was released before it ended.
  touch(TouchPhase::Began, 30, 60);
  dispatcher.releaseFocusOf(button);
  touch(TouchPhase::Ended, 30, 60);
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(button->area().alpha(), 0);
}

TEST_F(ButtonFixture, InAScrollViewAMoveOfMoreThanTheSlopScrollsInstead) {
  ScrollViewOptions o;
  o.width = 320;
  o.height = 200;
  o.bottomPadding = 400;
  auto* scroll = stage.sceneLayer().add<ScrollView>(tweens, o);
  make(scroll);

  // Exactly the slop: still a press.
  touch(TouchPhase::Began, 30, 60);
  touch(TouchPhase::Moved, 30 + kDragSlop, 60 + kDragSlop);
  EXPECT_FALSE(scroll->dragging());
  touch(TouchPhase::Ended, 30 + kDragSlop, 60 + kDragSlop);
  EXPECT_EQ(presses, 1);

  // One more unit: the view takes the touch and scrolls with it.
  touch(TouchPhase::Began, 30, 80);
  touch(TouchPhase::Moved, 30, 80 - kDragSlop - 1);
  EXPECT_TRUE(scroll->dragging());
  touch(TouchPhase::Moved, 30, 40);
  touch(TouchPhase::Ended, 30, 40);
  EXPECT_EQ(presses, 1);
  EXPECT_GT(scroll->scrollY(), 0);
}

}  // namespace
}  // namespace engine
