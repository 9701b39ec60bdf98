/*
 * Runs one tween of alpha and x from 0.7 to 0.1 for each easing, duration and delay in the table,
 * and checks that both properties land on 0.1 bit for bit. The fixture's clock moves only through
 * advance(), so the test looks at the tween halfway, just after its end and again 500 ms later.
 * The checks use EXPECT_EQ on doubles on purpose: a tolerance would accept the rounded value that
 * the cases are there to catch.
 */
#include <gtest/gtest.h>

#include "engine/display/rect.h"
#include "support/param_names.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

struct InexactCase {
  Easing easing;
  TimeMs duration;  // 250: the last frame falls on the end; 260: it falls past it
  TimeMs delay;
};

void PrintTo(const InexactCase& c, std::ostream* os) {
  *os << testing::easingName(c.easing) << " " << c.duration << " ms after " << c.delay;
}

class TweenInexactEnd : public testing::StageFixture,
                        public ::testing::WithParamInterface<InexactCase> {};

// From 0.7 to 0.1 the interpolation from + (to - from) * 1 gives 0.09999999999999998, not
// 0.1: the tween ends exactly on its target all the same, and stays there.
TEST_P(TweenInexactEnd, EndsExactlyOnTheTargetWhoseInterpolationIsNotExact) {
  const InexactCase c = GetParam();
  // Guards the numbers themselves: with endpoints that interpolate exactly, the test would pass
  // even if the tween never set its target explicitly.
  ASSERT_NE(0.7 + (0.1 - 0.7) * 1.0, 0.1) << "the case must be one that rounding gets wrong";
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  r->setAlpha(0.7);
  r->setX(0.7);
  int completions = 0;
  tweens.to(r, {{Prop::Alpha, 0.1}, {Prop::X, 0.1}},
            {.duration = c.duration, .delay = c.delay, .easing = c.easing, .onComplete = [&] {
               ++completions;
               EXPECT_EQ(r->alpha(), 0.1) << "the end value is set before completion runs";
             }});
  advance(c.delay + c.duration / 2);
  EXPECT_NE(r->alpha(), 0.1);
  EXPECT_EQ(completions, 0);
  // The rest of the duration plus 17 ms leaves time for a frame past the end. With 260 ms after a
  // delay of 50, the clock goes to 180 and then to 327, while the tween ends at 310.
  advance(c.duration - c.duration / 2 + 17);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(r->alpha(), 0.1);
  EXPECT_EQ(r->x(), 0.1);
  advance(500);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(r->alpha(), 0.1);
  EXPECT_EQ(r->x(), 0.1);
  EXPECT_EQ(tweens.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    All, TweenInexactEnd,
    ::testing::Values(InexactCase{Easing::Linear, 250, 0}, InexactCase{Easing::Linear, 260, 0},
                      InexactCase{Easing::Linear, 250, 35}, InexactCase{Easing::InQuad, 250, 0},
                      InexactCase{Easing::OutQuad, 260, 0}, InexactCase{Easing::InOutQuad, 250, 0},
                      InexactCase{Easing::InOutCubic, 260, 10},
                      InexactCase{Easing::OutQuart, 250, 0},
                      InexactCase{Easing::InOutQuart, 260, 0}, InexactCase{Easing::OutBack, 250, 0},
                      InexactCase{Easing::OutBack, 260, 50}));

}  // namespace
}  // namespace engine
