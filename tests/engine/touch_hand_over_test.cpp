#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/widgets/scroll_view.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

const char* phaseName(TouchPhase phase) {
  static const char* names[] = {"began", "moved", "ended", "cancelled"};
  return names[static_cast<int>(phase)];
}

// The previous handler of these tests answers every phase of its touch but never takes the
// touch's focus, so later phases reach it by position only.
struct HandOverWithoutFocus : testing::StageFixture {
  std::vector<std::string> log;

  Rect* unfocusedHandler(Group& parent, const std::string& name) {
    Rect* r = parent.add<Rect>(320, 100);
    r->setAnchor(0, 0);
    r->setTouchListener([this, name](TouchEvent& e) {
      log.push_back(name + ":" + phaseName(e.phase));
      return true;
    });
    return r;
  }
  Rect* taker(const std::string& name) {
    Rect* r = stage.sceneLayer().add<Rect>(50, 50);
    r->setAnchor(0, 0);
    r->setPosition(500, 500);  // never under the finger: it gets the touch by hand-over only
    r->setTouchListener([this, name](TouchEvent& e) {
      log.push_back(name + ":" + phaseName(e.phase));
      return true;
    });
    return r;
  }
};

// A row inside a scroll view answers the touch without holding it and hands it to the view
// once the finger has moved past 5 units: the row gets one Cancelled and nothing more, and the
// view scrolls with the finger from there.
TEST_F(HandOverWithoutFocus, TheRowIsCancelledOnceAndTheScrollViewDragsFromThere) {
  ScrollViewOptions o;
  o.height = 400;
  o.momentum = Momentum::Off;
  o.scrollBar = ScrollBar::Hidden;
  std::vector<std::string> scrolls;
  o.listener = [&](const ScrollEvent& e) {
    scrolls.push_back(e.phase == ScrollPhase::Began   ? "began"
                      : e.phase == ScrollPhase::Ended ? "ended"
                                                      : "moved");
  };
  auto* sv = stage.sceneLayer().add<ScrollView>(tweens, o);
  for (int i = 0; i < 10; ++i)
    unfocusedHandler(sv->content(), "filler")->setY(100.0 + i * 100);
  Rect* row = sv->content().add<Rect>(320, 100);
  row->setAnchor(0, 0);
  row->setTouchListener([&](TouchEvent& e) {
    log.push_back(std::string("row:") + phaseName(e.phase));
    if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 5) sv->takeFocus(e);
    return true;
  });

  touch(TouchPhase::Began, 100, 80);
  touch(TouchPhase::Moved, 100, 77);
  touch(TouchPhase::Moved, 100, 70);  // past 5 units: handed to the view
  EXPECT_TRUE(sv->dragging());
  touch(TouchPhase::Moved, 100, 20);
  EXPECT_DOUBLE_EQ(sv->scrollY(), 50);
  touch(TouchPhase::Moved, 100, 10);
  touch(TouchPhase::Ended, 100, 10);
  EXPECT_DOUBLE_EQ(sv->scrollY(), 60);
  EXPECT_EQ(log,
            (std::vector<std::string>{"row:began", "row:moved", "row:moved", "row:cancelled"}));
  EXPECT_EQ(scrolls.front(), "began");
  EXPECT_EQ(scrolls.back(), "ended");
  EXPECT_EQ(dispatcher.activeTouches(), 0u);

  // The next touch starts afresh at the row under the finger.
  log.clear();
  touch(TouchPhase::Began, 100, 20);
  touch(TouchPhase::Ended, 100, 20);
  EXPECT_EQ(log, (std::vector<std::string>{"row:began", "row:ended"}));
}

// A hand-over from outside any listener (a long press timer) cancels the object that answered
// the touch last, and the rest of the touch goes to the taker only.
TEST_F(HandOverWithoutFocus, AHandOverFromATimerCancelsTheLastHandler) {
  unfocusedHandler(stage.sceneLayer(), "row");
  Rect* menu = taker("menu");
  touch(TouchPhase::Began, 100, 50);
  touch(TouchPhase::Moved, 101, 50);
  loop.after(
      300, [&] { dispatcher.handOver(1, menu); }, Token{}, "long press");
  advance(300);
  touch(TouchPhase::Moved, 120, 60);
  touch(TouchPhase::Ended, 120, 60);
  EXPECT_EQ(log, (std::vector<std::string>{"row:began", "row:moved", "row:cancelled", "menu:moved",
                                           "menu:ended"}));
}

// After the hand-over the taker is the touch's handler: when it lets the touch go again and the
// app then drops every touch, the taker hears Cancelled, not the row that was cancelled already.
TEST_F(HandOverWithoutFocus, TheTakerStaysTheHandlerAfterItLetsTheFocusGo) {
  Rect* menu = taker("menu");
  Rect* row = stage.sceneLayer().add<Rect>(320, 100);
  row->setAnchor(0, 0);
  row->setTouchListener([&](TouchEvent& e) {
    log.push_back(std::string("row:") + phaseName(e.phase));
    if (e.phase == TouchPhase::Moved) dispatcher.handOver(e.id, menu);
    return true;
  });
  menu->setTouchListener([&](TouchEvent& e) {
    log.push_back(std::string("menu:") + phaseName(e.phase));
    if (e.phase == TouchPhase::Moved) dispatcher.releaseFocus(e.id);
    return true;
  });
  touch(TouchPhase::Began, 100, 50);
  touch(TouchPhase::Moved, 100, 60);  // the row hands the touch to the menu
  touch(TouchPhase::Moved, 100, 70);  // the menu has it, and lets its focus go
  EXPECT_EQ(dispatcher.focus(1), nullptr);
  dispatcher.cancelAll();
  EXPECT_EQ(log, (std::vector<std::string>{"row:began", "row:moved", "row:cancelled", "menu:moved",
                                           "menu:cancelled"}));
}

}  // namespace
}  // namespace engine
