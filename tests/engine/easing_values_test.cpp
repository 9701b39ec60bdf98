/*
 * Checks the easing curves, which map progress t from 0 to 1 onto an animated value. One
 * parameterized test compares the curves with known values at a quarter and at half way, and also
 * at and beyond both ends. A separate test covers OutBack, which leaves the 0 to 1 range before it
 * settles.
 */
#include <gtest/gtest.h>

#include "engine/anim/easing.h"
#include "support/param_names.h"

namespace engine {
namespace {

struct EasingCase {
  Easing easing;
  double quarter;  // value at t = 0.25
  double half;     // value at t = 0.5
};

// GoogleTest finds this overload by argument lookup and prints the easing's name when a case
// fails.
void PrintTo(const EasingCase& c, std::ostream* os) {
  *os << testing::easingName(c.easing);
}

class EasingValues : public ::testing::TestWithParam<EasingCase> {};

TEST_P(EasingValues, StartAtZeroEndAtOneAndFollowTheirCurve) {
  const EasingCase c = GetParam();
  EXPECT_DOUBLE_EQ(ease(c.easing, 0), 0);
  EXPECT_NEAR(ease(c.easing, 1), 1, 1e-12);
  // The tolerance is 1e-4 because the OutBack figures are rounded to four decimals.
  EXPECT_NEAR(ease(c.easing, 0.25), c.quarter, 1e-4);
  EXPECT_NEAR(ease(c.easing, 0.5), c.half, 1e-4);
  EXPECT_DOUBLE_EQ(ease(c.easing, -1), 0) << "t is clamped";
  EXPECT_NEAR(ease(c.easing, 2), 1, 1e-12);
}

// The figures follow from the powers: InQuad at 0.25 is 0.25 squared, 0.0625; OutQuad mirrors it
// as 1 - 0.75 squared, 0.4375; InOutQuad is 2 * 0.0625, 0.125.
INSTANTIATE_TEST_SUITE_P(All, EasingValues,
                         ::testing::Values(EasingCase{Easing::Linear, 0.25, 0.5},
                                           EasingCase{Easing::InQuad, 0.0625, 0.25},
                                           EasingCase{Easing::OutQuad, 0.4375, 0.75},
                                           EasingCase{Easing::InOutQuad, 0.125, 0.5},
                                           EasingCase{Easing::InCubic, 0.015625, 0.125},
                                           EasingCase{Easing::OutCubic, 0.578125, 0.875},
                                           EasingCase{Easing::InOutCubic, 0.0625, 0.5},
                                           EasingCase{Easing::InQuart, 0.00390625, 0.0625},
                                           EasingCase{Easing::OutQuart, 0.68359375, 0.9375},
                                           EasingCase{Easing::InOutQuart, 0.03125, 0.5},
                                           EasingCase{Easing::OutBack, 0.8174, 1.0877}));

TEST(EasingOvershoot, OutBackPassesTheEndAndSettlesBack) {
  double peak = 0;
  for (int i = 0; i <= 100; ++i)
    peak = std::max(peak, ease(Easing::OutBack, i / 100.0));
  // Sampled in steps of 0.01, the highest value must pass 1 clearly yet stay below 1.2.
  EXPECT_GT(peak, 1.05);
  EXPECT_LT(peak, 1.2);
  EXPECT_NEAR(ease(Easing::OutBack, 1), 1, 1e-12);
}

}  // namespace
}  // namespace engine
