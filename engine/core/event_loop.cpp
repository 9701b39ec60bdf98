/*
 * Runs posted work, timers and frame listeners through invoke(), so a handler that throws does not
 * stop those after it. post() puts work in a queue under a mutex; pump() empties that queue, then
 * fires due timers, while frame() is a separate call. timers_ is ordered by due time, then
 * sequence number, and index_ holds the current key of each timer id, so both change together.
 * advance() drives the same steps in virtual time.
 */
#include "engine/core/event_loop.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace engine {

EventLoop::EventLoop(Clock& clock) : clock_(clock) {}

TimerId EventLoop::addTimer(TimeMs delayMs, int iterations, std::function<void()> fn, Token owner,
                            std::string label) {
  // The id is the sequence number that schedule() is about to use for the first key, so ids stay
  // unique.
  const TimerId id = nextSeq_;
  // A repeating timer waits at least 1 ms between runs, so it cannot spin in place.
  const TimeMs delay = std::max<TimeMs>(delayMs, iterations == 1 ? 0 : 1);
  schedule(Timer{id, delay, std::max(iterations, 0), std::move(fn), owner, std::move(label)},
           now() + delay);
  return id;
}

void EventLoop::schedule(Timer timer, TimeMs due) {
  // A fresh number on each call puts a rescheduled timer behind others already set for the same
  // due time; its id stays the same.
  const TimerKey key{due, nextSeq_++};
  index_[timer.id] = key;
  timers_.emplace(key, std::move(timer));
}

bool EventLoop::cancel(TimerId id) {
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  timers_.erase(it->second);
  index_.erase(it);
  return true;
}

TimeMs EventLoop::nextTimerDue() const {
  return timers_.empty() ? -1 : timers_.begin()->first.first;
}

FrameListenerId EventLoop::addFrameListener(std::function<void(TimeMs)> fn, Token owner,
                                            std::string label, std::function<bool()> wanted) {
  const FrameListenerId id = nextFrameListener_++;
  frameListeners_.push_back(
      FrameListener{id, std::move(fn), owner, std::move(label), std::move(wanted)});
  return id;
}

bool EventLoop::framesWanted() const {
  return std::any_of(frameListeners_.begin(), frameListeners_.end(), [](const FrameListener& l) {
    return l.fn && l.owner.alive() && (!l.wanted || l.wanted());
  });
}

void EventLoop::removeFrameListener(FrameListenerId id) {
  for (auto& l : frameListeners_) {
    if (l.id == id) l.fn = nullptr;  // erased after the current frame, if one is running
  }
}

void EventLoop::post(std::function<void()> fn, Token owner, std::string label) {
  std::function<void()> wakeup;
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(Posted{std::move(fn), owner, std::move(label)});
    wakeup = wakeup_;
  }
  // Called outside the lock, so a wakeup that itself posts does not deadlock.
  if (wakeup) wakeup();
}

void EventLoop::setWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(postedMutex_);
  wakeup_ = std::move(wakeup);
}

void EventLoop::invoke(const std::string& label, const std::function<void()>& fn) {
  std::string message;
  try {
    fn();
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown exception";
  }
  std::cerr << "engine: uncaught exception in " << label << ": " << message << '\n';
  if (!errorListener_) return;
  try {
    errorListener_(label, message);
  } catch (...) {
    std::cerr << "engine: the error listener threw while reporting " << label << '\n';
  }
}

bool EventLoop::runPosted() {
  std::vector<Posted> batch;
  {
    std::lock_guard lock(postedMutex_);
    // Work posted by these handlers lands in the emptied queue and waits for the next pump.
    batch.swap(posted_);
  }
  bool ran = false;
  for (auto& p : batch) {
    if (!p.owner.alive() || !p.fn) continue;
    invoke(p.label, p.fn);
    ran = true;
  }
  return ran;
}

bool EventLoop::runDueTimers() {
  // Timers set while this runs wait for the next pump, even when already due.
  const std::uint64_t seqLimit = nextSeq_;
  const TimeMs t = now();
  bool ran = false;
  while (!timers_.empty()) {
    auto it = timers_.begin();
    if (it->first.first > t) break;
    // Find the first due timer that existed when this pump began.
    while (it != timers_.end() && it->first.first <= t && it->first.second >= seqLimit)
      ++it;
    if (it == timers_.end() || it->first.first > t) break;
    const TimeMs due = it->first.first;
    Timer timer = std::move(it->second);
    // Removed before it runs, so the handler can change the timers freely and a finished timer is
    // no longer pending.
    index_.erase(timer.id);
    timers_.erase(it);
    if (!timer.owner.alive()) continue;
    ran = true;
    const bool again = timer.remaining != 1;
    // 0 stays 0 and repeats forever; 3 counts down to 1, whose run is the last.
    if (timer.remaining > 1) --timer.remaining;
    if (!again) {
      invoke(timer.label, timer.fn);
      continue;
    }
    // Rescheduled before it runs, so the handler can cancel its own timer.
    auto fn = timer.fn;
    auto label = timer.label;
    // Counted from the due time, so lateness does not add up: a 100 ms timer due at 100 but run at
    // 130 is next due at 200.
    const TimeMs next = due + timer.delay;
    schedule(std::move(timer), next);
    invoke(label, fn);
  }
  return ran;
}

bool EventLoop::pump() {
  const bool posted = runPosted();
  const bool timers = runDueTimers();
  return posted || timers;
}

void EventLoop::frame() {
  const TimeMs t = now();
  // Listeners added during this frame first run on the next one.
  const std::size_t count = frameListeners_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto& l = frameListeners_[i];
    if (!l.fn || !l.owner.alive()) continue;
    // Copies: a listener that adds listeners may move the vector's elements.
    auto fn = l.fn;
    const std::string label = l.label;
    invoke(label, [&] { fn(t); });
  }
  std::erase_if(frameListeners_, [](const FrameListener& l) { return !l.fn || !l.owner.alive(); });
}

void EventLoop::advance(VirtualClock& clock, TimeMs ms) {
  const TimeMs target = clock.now() + std::max<TimeMs>(ms, 0);
  // When the clock has moved past the next frame by other means, frames restart from now instead
  // of running the missed ones.
  if (nextFrameAt() < clock.now()) {
    frameBase_ = clock.now();
    frameCount_ = 0;
  }
  pump();
  for (;;) {
    const TimeMs frameAt = nextFrameAt();
    const TimeMs timerAt = nextTimerDue();
    const TimeMs next = std::max(clock.now(), timerAt >= 0 ? std::min(frameAt, timerAt) : frameAt);
    if (next > target) break;
    clock.set(next);
    pump();
    // The pump came first, so a timer due at 17 runs before the frame at 17; from base 0, frames
    // fall at 0, 17, 34 and 50.
    if (frameAt <= clock.now()) {
      frame();
      ++frameCount_;
    }
  }
  clock.set(target);
  // Also runs what the last frame posted.
  pump();
}

}  // namespace engine
