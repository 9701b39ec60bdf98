#pragma once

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
};

class RealClock final : public Clock {
 public:
  RealClock();
  TimeMs now() const override;

 private:
  std::int64_t startNs_;
};

class VirtualClock final : public Clock {
 public:
  TimeMs now() const override { return now_; }
  // Time never goes backwards: an earlier value is ignored.
  void set(TimeMs t) {
    if (t > now_) now_ = t;
  }

 private:
  TimeMs now_ = 0;
};

}  // namespace engine
