/*
 * Takes elapsed time from the steady clock, which changes to the system date do not move.
 */
#include "engine/core/clock.h"

#include <chrono>

namespace engine {

namespace {
std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RealClock::RealClock() : startNs_(steadyNs()) {}

TimeMs RealClock::now() const {
  // Rounds down: 1,999,999 ns reads as 1 ms.
  return (steadyNs() - startNs_) / 1'000'000;
}

std::chrono::system_clock::time_point RealClock::wallTime() const {
  return std::chrono::system_clock::now();
}

}  // namespace engine
