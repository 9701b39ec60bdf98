/*
 * Checks that a virtual clock's wall time, once set, advances by exactly the virtual time that
 * passes afterwards.
 */
#include "engine/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/event_loop.h"

namespace engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

TEST(VirtualClock, WallTimeMovesWithVirtualTimeFromTheTimeItWasSetTo) {
  VirtualClock clock;
  EventLoop loop(clock);
  // Time has already passed before the wall time is set, so counting from the clock's start would
  // give 2000 ms instead of 1500.
  loop.advance(clock, 500);
  const system_clock::time_point noon = system_clock::from_time_t(1'700'000'000);
  clock.setWallTime(noon);
  EXPECT_EQ(clock.wallTime(), noon);
  loop.advance(clock, 1500);
  EXPECT_EQ(clock.wallTime(), noon + milliseconds(1500));
}

}  // namespace
}  // namespace engine
