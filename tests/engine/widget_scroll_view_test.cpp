/*
 * Plays touches into a scroll view on a fixture clock and checks where the content ends up and
 * which events the listener hears. make() builds the view and sends each event through describe()
 * into one log, which limits() narrows to the reports of reaching an end. Drags, flicks, a row
 * that gives its touch away, the scroll bar and the replacement of a moving view all build on it.
 * Time passes only through advance(), so momentum and spring back need it before the final
 * position can be checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/widgets/scroll_view.h"
#include "support/param_names.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

std::string describe(const ScrollEvent& e) {
  std::string s = e.phase == ScrollPhase::Began   ? "began"
                  : e.phase == ScrollPhase::Moved ? "moved"
                  : e.phase == ScrollPhase::Ended ? "ended"
                                                  : "momentum";
  // The suffix is added to whichever phase reached the end, so a log entry tells a drag ("moved
  // limit up") from momentum ("momentum limit up").
  if (e.limitReached) s += e.direction == ScrollDirection::Up ? " limit up" : " limit down";
  return s;
}

// A 400-high view at y 50 over ten 100-high rows and 100 units of free space below.
struct ScrollFixture : testing::StageFixture {
  std::vector<std::string> events;
  ScrollView* make(Momentum m, Bounce b, int rows = 10, ScrollBar bar = ScrollBar::Hidden) {
    ScrollViewOptions o;
    o.top = 50;
    o.height = 400;
    o.momentum = m;
    o.bounce = b;
    o.scrollBar = bar;
    o.bottomPadding = 100;
    o.listener = [this](const ScrollEvent& e) { events.push_back(describe(e)); };
    auto* sv = stage.sceneLayer().add<ScrollView>(tweens, o);
    for (int i = 0; i < rows; ++i) {
      auto* r = sv->content().add<Rect>(320, 100);
      r->setAnchor(0, 0);
      r->setY(i * 100.0);
    }
    return sv;
  }
  // Moves the finger in equal steps and lets stepMs pass before each one, which is what gives the
  // drag its speed: 400 to 300 in 4 steps of 10 ms is 100 units in 40 ms. No time passes between
  // the last move and the release, so the finger does not come to rest first.
  void drag(double fromY, double toY, int steps = 4, TimeMs stepMs = 30) {
    touch(TouchPhase::Began, 100, fromY);
    for (int i = 1; i <= steps; ++i) {
      advance(stepMs);
      touch(TouchPhase::Moved, 100, fromY + (toY - fromY) * i / steps);
    }
    touch(TouchPhase::Ended, 100, toY);
  }
  std::vector<std::string> limits() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.find("limit") != std::string::npos) out.push_back(e);
    return out;
  }
};

TEST_F(ScrollFixture, DragMovesTheContentWithTheFinger) {
  ScrollView* sv = make(Momentum::Off, Bounce::On);
  // Ten rows of 100 plus the padding of 100 make 1100; less the view's height of 400, that leaves
  // 700 to scroll.
  EXPECT_DOUBLE_EQ(sv->contentHeight(), 1100);
  EXPECT_DOUBLE_EQ(sv->maxScrollY(), 700);
  touch(TouchPhase::Began, 100, 300);
  touch(TouchPhase::Moved, 100, 260);
  touch(TouchPhase::Moved, 100, 200);
  EXPECT_DOUBLE_EQ(sv->scrollY(), 100);
  touch(TouchPhase::Moved, 100, 230);
  EXPECT_DOUBLE_EQ(sv->scrollY(), 70);
  touch(TouchPhase::Ended, 100, 230);
  // With momentum off, a second of waiting must not move the content.
  advance(1000);
  EXPECT_DOUBLE_EQ(sv->scrollY(), 70);
  EXPECT_EQ(events, (std::vector<std::string>{"began", "moved", "moved", "moved", "ended"}));
}

struct LimitCase {
  const char* title;
  Bounce bounce;
  int rows;
  double fromY, toY;
  std::vector<std::string> limits;
  double scrollDuring;  // scroll position at the finger's last move
  double scrollAfter;   // after the spring back
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << testing::titleAsName(c.title);
}

class ScrollLimits : public ScrollFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ScrollLimits, EndsAreReportedOnceWithTheirDirection) {
  const LimitCase& c = GetParam();
  ScrollView* sv = make(Momentum::Off, c.bounce, c.rows);
  touch(TouchPhase::Began, 100, c.fromY);
  // Eight moves, so that several can lie past an end. In top_bounce the content starts at 0 and
  // each of the moves pulls it further down, yet one report is expected.
  for (int i = 1; i <= 8; ++i)
    touch(TouchPhase::Moved, 100, c.fromY + (c.toY - c.fromY) * i / 8);
  EXPECT_NEAR(sv->scrollY(), c.scrollDuring, 1e-6);
  touch(TouchPhase::Ended, 100, c.toY);
  // Time for the spring back: a pull of 200 past the top shows as -100 at half strength and must
  // be back at 0 by now.
  advance(400);
  EXPECT_NEAR(sv->scrollY(), c.scrollAfter, 1e-6);
  EXPECT_EQ(limits(), c.limits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScrollLimits,
    ::testing::Values(
        // 800 up: 700 to the end, the last 100 pulled at half strength.
        LimitCase{"bottom_bounce", Bounce::On, 10, 440, -360, {"moved limit up"}, 750, 700},
        LimitCase{"bottom_no_bounce", Bounce::Off, 10, 440, -360, {"moved limit up"}, 700, 700},
        LimitCase{"top_bounce", Bounce::On, 10, 100, 300, {"moved limit down"}, -100, 0},
        LimitCase{"top_no_bounce", Bounce::Off, 10, 100, 300, {"moved limit down"}, 0, 0},
        // A page shorter than the view: any push up has reached the end.
        LimitCase{"short_list_up", Bounce::Off, 2, 300, 200, {"moved limit up"}, 0, 0},
        LimitCase{"inside", Bounce::On, 10, 300, 200, {}, 100, 100}));

// The once-only report is kept per touch, not per visit to the end: the view stays at 700
// throughout, and the second drag reports again. Setting the position from code adds no report of
// its own.
TEST_F(ScrollFixture, EachDragReportsTheEndAgain) {
  ScrollView* sv = make(Momentum::Off, Bounce::Off);
  sv->setScrollY(700);
  drag(300, 250);
  drag(300, 250);
  EXPECT_EQ(limits(), (std::vector<std::string>{"moved limit up", "moved limit up"}));
}

TEST_F(ScrollFixture, MomentumCarriesOnAfterAFlickAndStopsAtTheEnd) {
  ScrollView* on = make(Momentum::On, Bounce::On);
  drag(400, 300, 4, 10);  // 100 up in 40 ms
  EXPECT_DOUBLE_EQ(on->scrollY(), 100);
  EXPECT_TRUE(on->moving());
  advance(2000);
  EXPECT_FALSE(on->moving());
  // The finger covered only 100 units, so anything beyond that is momentum.
  EXPECT_GT(on->scrollY(), 300);
  EXPECT_LE(on->scrollY(), 700);

  on->scrollToTop();
  // Drops the first flick's events, so that the limit checked below can only come from the second.
  events.clear();
  drag(400, 150, 3, 10);  // a hard flick runs into the end
  advance(2000);
  EXPECT_DOUBLE_EQ(on->scrollY(), 700);
  EXPECT_EQ(limits(), (std::vector<std::string>{"momentum limit up"}));
}

TEST_F(ScrollFixture, WithoutMomentumTheContentStopsWithTheFinger) {
  ScrollView* off = make(Momentum::Off, Bounce::On);
  drag(400, 300, 4, 10);
  EXPECT_FALSE(off->moving());
  advance(1000);
  EXPECT_DOUBLE_EQ(off->scrollY(), 100);
}

// A row that holds its touch and hands it to the scroll view once the finger has moved
// more than 5 units; a release while it still holds the touch is a tap.
struct Row {
  std::vector<std::string> log;
  void attach(Rect* r, ScrollView* sv) {
    r->setTouchListener([this, sv, r](TouchEvent& e) {
      switch (e.phase) {
        case TouchPhase::Began:
          // Holding the focus brings the later phases to the row even when the finger leaves it.
          e.focus->setFocus(e.id, r);
          break;
        case TouchPhase::Moved:
          // Taking the focus makes the dispatcher send this row a Cancelled, so a drag ends up in
          // the log as "cancelled" and never as "tap".
          if (std::abs(e.y - e.yStart) > 5 || std::abs(e.x - e.xStart) > 5) sv->takeFocus(e);
          break;
        case TouchPhase::Ended:
          e.focus->releaseFocus(e.id);
          log.push_back("tap");
          break;
        case TouchPhase::Cancelled:
          log.push_back("cancelled");
          break;
      }
      return true;
    });
  }
};

TEST_F(ScrollFixture, RowHandsItsTouchOverAndTheViewScrollsFromThere) {
  ScrollView* sv = make(Momentum::Off, Bounce::On);
  Row row;
  row.attach(static_cast<Rect*>(sv->content().child(1)), sv);
  touch(TouchPhase::Began, 100, 200);
  touch(TouchPhase::Moved, 100, 195);  // exactly 5: still the row's
  EXPECT_DOUBLE_EQ(sv->scrollY(), 0);
  touch(TouchPhase::Moved, 100, 194);  // 6: handed over
  EXPECT_EQ(row.log, (std::vector<std::string>{"cancelled"}));
  EXPECT_TRUE(sv->dragging());
  // Scrolling counts from the hand-over at 194, not from the touch's start at 200: 194 - 144 = 50.
  touch(TouchPhase::Moved, 100, 144);
  EXPECT_DOUBLE_EQ(sv->scrollY(), 50);
  touch(TouchPhase::Ended, 100, 144);
  EXPECT_EQ(row.log, (std::vector<std::string>{"cancelled"}));
  EXPECT_EQ(events, (std::vector<std::string>{"began", "moved", "ended"}));

  // A finger that moves 5 units taps the row.
  touch(TouchPhase::Began, 100, 200);
  // After the scroll of 50 the row spans 100 to 200 on the stage, so 205 is below it. The row
  // still gets the release, because it took the focus when the touch began.
  touch(TouchPhase::Moved, 100, 205);
  touch(TouchPhase::Ended, 100, 205);
  EXPECT_EQ(row.log, (std::vector<std::string>{"cancelled", "tap"}));
  EXPECT_DOUBLE_EQ(sv->scrollY(), 50);
}

TEST_F(ScrollFixture, ScrollBarIsOptionalAndFollowsTheContent) {
  ScrollView* hidden = make(Momentum::Off, Bounce::Off, 10, ScrollBar::Hidden);
  EXPECT_EQ(hidden->numChildren(), 2u);
  hidden->removeSelf();
  ScrollView* shown = make(Momentum::Off, Bounce::Off, 10, ScrollBar::Shown);
  // The bar is the view's third child, added after the two that a view without one has.
  ASSERT_EQ(shown->numChildren(), 3u);
  auto* bar = shown->child(2);
  shown->setScrollY(700);
  EXPECT_TRUE(bar->visible());
  // At the far end of the content the bar's lower edge meets the view's, in the view's own
  // coordinates: 400, not 450.
  EXPECT_NEAR(bar->y() + bar->height(), 400, 1e-6);
  shown->scrollToTop();
  EXPECT_DOUBLE_EQ(shown->scrollY(), 0);
  EXPECT_DOUBLE_EQ(bar->y(), 0);
}

TEST_F(ScrollFixture, ReplacingAMovingViewIsSafe) {
  ScrollView* sv = make(Momentum::On, Bounce::On);
  drag(400, 100, 3, 10);
  ASSERT_TRUE(sv->moving());
  sv->removeSelf();
  // The new view shares the tween engine with the old one, whose momentum was still running.
  // Without rows its content is just the padding of 100, and it must stay at 0.
  ScrollView* fresh = make(Momentum::On, Bounce::On, 0);
  advance(1000);
  EXPECT_DOUBLE_EQ(fresh->scrollY(), 0);
  EXPECT_DOUBLE_EQ(fresh->contentHeight(), 100);
}

}  // namespace
}  // namespace engine
