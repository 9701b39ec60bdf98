/*
 * Drives tweens on a fixture clock that moves only through advance(), and checks values at chosen
 * times along with the ways a tween can finish. A tween that runs out sets its exact end value and
 * calls its completion once. One that is cancelled, or whose object or extra owner goes away,
 * stops without completing. Object removal takes effect in a later frame, so tests that remove
 * something must advance before they look at the result.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/display/rect.h"
#include "support/param_names.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

using Tweening = testing::StageFixture;

struct TimingCase {
  Easing easing;
  double atMiddle;  // x at 100 ms of a 200 ms tween from 0 to 100
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << testing::easingName(c.easing);
}

class TweenTiming : public testing::StageFixture,
                    public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TweenTiming, FollowsTheEasingAndEndsExactly) {
  const TimingCase c = GetParam();
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  bool done = false;
  tweens.to(r, {{Prop::X, 100}, {Prop::Alpha, 0}},
            {.duration = 200, .easing = c.easing, .onComplete = [&] { done = true; }});
  advance(100);  // a frame falls on 100 ms exactly
  EXPECT_NEAR(r->x(), c.atMiddle, 1e-9);
  EXPECT_FALSE(done);
  // The clock now stands at 199 ms of 200, so neither the completion nor the end value may show
  // yet; the next 17 ms carry it over the end.
  advance(99);
  EXPECT_FALSE(done);
  EXPECT_NE(r->x(), 100);
  advance(17);
  EXPECT_TRUE(done);
  EXPECT_EQ(r->x(), 100) << "the last step sets the exact end value";
  EXPECT_EQ(r->alpha(), 0);
}

// The middle values are the easing curves at t = 0.5, times 100. InQuart gives 0.5^4 = 0.0625, so
// 6.25, and OutQuart mirrors it as 1 - 0.0625, so 93.75. OutBack is above 100 because it
// overshoots the target before it settles.
INSTANTIATE_TEST_SUITE_P(
    All, TweenTiming,
    ::testing::Values(TimingCase{Easing::Linear, 50}, TimingCase{Easing::InQuad, 25},
                      TimingCase{Easing::OutQuad, 75}, TimingCase{Easing::InOutQuad, 50},
                      TimingCase{Easing::InCubic, 12.5}, TimingCase{Easing::OutCubic, 87.5},
                      TimingCase{Easing::InQuart, 6.25}, TimingCase{Easing::OutQuart, 93.75},
                      TimingCase{Easing::OutBack, 108.76975}));

TEST_F(Tweening, DelayWaitsAndStartValuesAreReadWhenItStarts) {
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  tweens.to(r, {{Prop::Y, 200}}, {.duration = 100, .delay = 50});
  advance(40);
  EXPECT_EQ(r->y(), 0);
  r->setY(100);  // moved before the delay ends: the tween starts from here
  advance(60);   // 100 ms: 50 ms into the tween
  // Halfway from the moved start: 100 + (200 - 100) * 0.5 = 150. A start value read when the tween
  // was created would give 100 here.
  EXPECT_NEAR(r->y(), 150, 1e-9);
  advance(60);
  EXPECT_EQ(r->y(), 200);
}

TEST_F(Tweening, CancelStopsWhereItIsAndSkipsCompletion) {
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  bool done = false;
  const TweenId id =
      tweens.to(r, {{Prop::Width, 110}}, {.duration = 100, .onComplete = [&] { done = true; }});
  advance(50);
  EXPECT_TRUE(tweens.running(id));
  EXPECT_TRUE(tweens.cancel(id));
  const double w = r->width();
  advance(200);
  EXPECT_FALSE(done);
  EXPECT_EQ(r->width(), w);
  // The first cancel has already dropped the tween, so its id is no longer known and a second
  // cancel reports false.
  EXPECT_FALSE(tweens.cancel(id));
}

TEST_F(Tweening, ZeroDurationSetsTheEndOnTheNextFrame) {
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  tweens.to(r, {{Prop::Alpha, 0.25}}, {.duration = 0});
  advance(17);
  EXPECT_EQ(r->alpha(), 0.25);
}

// Run under ASan: the tween, its completion and a timer all refer to an object that is
// destroyed while they are pending, and none of them may touch it.
TEST_F(Tweening, CallbacksOfARemovedObjectNeverRun) {
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  int completions = 0, timers = 0;
  tweens.to(r, {{Prop::X, 100}}, {.duration = 100, .onComplete = [&] {
                                    ++completions;
                                    r->setX(0);
                                  }});
  loop.after(
      150,
      [&] {
        ++timers;
        r->setY(1);
      },
      r->token());
  advance(50);
  r->removeSelf();
  advance(17);  // the frame destroys the object
  advance(200);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(timers, 0);
  EXPECT_EQ(tweens.count(), 0u);
}

// The rectangle itself stays alive here; only the extra owner goes, at 50 ms, and that alone must
// end the tween short of 100.
TEST_F(Tweening, ASecondOwnerEndsTheTweenToo) {
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  auto scene = std::make_unique<Lifetime>();
  bool done = false;
  tweens.to(r, {{Prop::X, 100}},
            {.duration = 100, .onComplete = [&] { done = true; }, .owner = scene->token()});
  advance(50);
  scene.reset();
  advance(100);
  EXPECT_FALSE(done);
  EXPECT_LT(r->x(), 100);
}

TEST_F(Tweening, CompletionMayRemoveTheObjectAndAThrowingOneIsContained) {
  Rect* a = stage.sceneLayer().add<Rect>(10, 10);
  Rect* b = stage.sceneLayer().add<Rect>(10, 10);
  std::vector<std::string> errors;
  loop.setErrorListener(
      [&](const std::string& label, const std::string&) { errors.push_back(label); });
  tweens.to(a, {{Prop::X, 10}}, {.duration = 20, .onComplete = [&] { a->removeSelf(); }});
  tweens.to(
      b, {{Prop::X, 10}},
      {.duration = 20, .onComplete = [] { throw std::runtime_error("boom"); }, .label = "fade b"});
  advance(100);
  EXPECT_EQ(stage.sceneLayer().numChildren(), 1u);
  // The exception from the completion reaches the error listener under the tween's label with "
  // complete" added, and does not leave advance().
  EXPECT_EQ(errors, (std::vector<std::string>{"fade b complete"}));
  // The loop goes on.
  tweens.to(b, {{Prop::X, 30}}, {.duration = 20});
  advance(50);
  EXPECT_EQ(b->x(), 30);
}

}  // namespace
}  // namespace engine
