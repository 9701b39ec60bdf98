#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

// Milliseconds on a monotonic time line that starts at 0 when the clock is made.
using TimeMs = std::int64_t;

// The source of time for one app. The window uses RealClock; tests and headless
// runs use VirtualClock, which moves only when told.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeMs now() const = 0;
  // The date and time now, for the age of a time stamp; never for timing.
  virtual std::chrono::system_clock::time_point wallTime() const = 0;
};

class RealClock final : public Clock {
 public:
  RealClock();
  TimeMs now() const override;
  std::chrono::system_clock::time_point wallTime() const override;

 private:
  std::int64_t startNs_;
};

// Its wall time starts at the system's time when it is made (or at setWallTime) and moves
// on with now().
class VirtualClock final : public Clock {
 public:
  TimeMs now() const override { return now_; }
  // Time never goes backwards: an earlier value is ignored.
  void set(TimeMs t) {
    if (t > now_) now_ = t;
  }
  std::chrono::system_clock::time_point wallTime() const override {
    return wallAtZero_ + std::chrono::milliseconds(now_);
  }
  // Makes wallTime() read `wall` now.
  void setWallTime(std::chrono::system_clock::time_point wall) {
    wallAtZero_ = wall - std::chrono::milliseconds(now_);
  }

 private:
  TimeMs now_ = 0;
  std::chrono::system_clock::time_point wallAtZero_ = std::chrono::system_clock::now();
};

}  // namespace engine
