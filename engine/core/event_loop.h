#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/lifetime.h"

namespace engine {

using TimerId = std::uint64_t;
using FrameListenerId = std::uint64_t;

// Everything the app does runs on one event thread through this loop: posted work,
// timers and frames. Only post() may be called from other threads.
class EventLoop {
 public:
  static constexpr double kFrameMs = 1000.0 / 60.0;

  explicit EventLoop(Clock& clock);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  Clock& clock() const { return clock_; }
  TimeMs now() const { return clock_.now(); }

  // Runs fn after delayMs, `iterations` times (0 means until cancelled), while owner is
  // alive. Timers fire in due order; equal due times fire in the order they were set.
  TimerId addTimer(TimeMs delayMs, int iterations, std::function<void()> fn, Token owner = {},
                   std::string label = "timer");
  // Shorthand for a one-shot timer.
  TimerId after(TimeMs delayMs, std::function<void()> fn, Token owner = {},
                std::string label = "timer") {
    return addTimer(delayMs, 1, std::move(fn), owner, std::move(label));
  }
  // Cancelling an unknown or finished timer does nothing. Returns whether it was pending.
  bool cancel(TimerId id);
  bool pending(TimerId id) const { return index_.count(id) != 0; }
  // Due time of the earliest pending timer, or -1 when there is none.
  TimeMs nextTimerDue() const;

  // Called once per frame with the frame's time, while owner is alive. The listener wants
  // frames (a window keeps them coming at 60 per second) while `wanted` returns true, or
  // always when `wanted` is null; otherwise it only runs on the frames that come anyway.
  FrameListenerId addFrameListener(std::function<void(TimeMs)> fn, Token owner = {},
                                   std::string label = "frame",
                                   std::function<bool()> wanted = nullptr);
  void removeFrameListener(FrameListenerId id);
  // Whether a live listener wants frames now. When none does, a window waits for the next
  // event or timer instead.
  bool framesWanted() const;

  // Thread-safe: queues fn to run on the event thread at the next pump.
  void post(std::function<void()> fn, Token owner = {}, std::string label = "posted");
  // Called (on the posting thread) after post() queued work, so a waiting loop wakes up.
  void setWakeup(std::function<void()> wakeup);

  // Runs fn now, catching and logging what it throws. Every handler runs through here.
  void invoke(const std::string& label, const std::function<void()>& fn);
  // Receives (label, message) for each exception caught at the loop, after it is logged, on
  // the thread that ran the handler (the event thread). What it throws is logged and dropped.
  void setErrorListener(std::function<void(const std::string&, const std::string&)> fn) {
    errorListener_ = std::move(fn);
  }

  // One pump at the clock's current time: posted work, then due timers. Returns whether
  // anything ran.
  bool pump();
  // Runs the frame listeners for the clock's current time.
  void frame();

  // Virtual time: moves `clock` (which must be this loop's clock) forward by ms, running
  // every due timer and every 60 fps frame in time order on the way.
  void advance(VirtualClock& clock, TimeMs ms);

 private:
  struct Timer {
    TimerId id;
    TimeMs delay;
    int remaining;  // 0: forever
    std::function<void()> fn;
    Token owner;
    std::string label;
  };
  struct FrameListener {
    FrameListenerId id;
    std::function<void(TimeMs)> fn;
    Token owner;
    std::string label;
    std::function<bool()> wanted;
  };
  struct Posted {
    std::function<void()> fn;
    Token owner;
    std::string label;
  };
  using TimerKey = std::pair<TimeMs, std::uint64_t>;

  bool runPosted();
  bool runDueTimers();
  void schedule(Timer timer, TimeMs due);

  Clock& clock_;
  std::uint64_t nextSeq_ = 1;
  std::map<TimerKey, Timer> timers_;
  std::unordered_map<TimerId, TimerKey> index_;
  std::vector<FrameListener> frameListeners_;
  FrameListenerId nextFrameListener_ = 1;
  // Virtual frames fall on frameBase_ + ceil(n * 1000 / 60).
  TimeMs nextFrameAt() const { return frameBase_ + (frameCount_ * 1000 + 59) / 60; }
  TimeMs frameBase_ = 0;
  std::int64_t frameCount_ = 0;

  std::mutex postedMutex_;
  std::vector<Posted> posted_;
  std::function<void()> wakeup_;
  std::function<void(const std::string&, const std::string&)> errorListener_;
};

}  // namespace engine
