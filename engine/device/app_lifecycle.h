#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/device/platform_log.h"

namespace engine {

// The app's life on the platform: coming back from the background, and the request to end.
// Event thread only.
class AppLifecycle {
 public:
  AppLifecycle(EventLoop& loop, PlatformLog& log) : loop_(loop), log_(log) {}

  // Runs fn on every resume while owner lives.
  void addResumeListener(std::function<void()> fn, Token owner = {}, std::string label = "resume");
  // The platform calls this when the app comes back to the foreground.
  void resume();

  // Asks the platform to end the app: logs "exit" and tells the exit listener (the window closes
  // itself, the headless runner stops). Later requests only log.
  void requestExit();
  bool exitRequested() const { return exitRequested_; }
  void setExitListener(std::function<void()> fn) { exitListener_ = std::move(fn); }

 private:
  struct Listener {
    std::function<void()> fn;
    Token owner;
    std::string label;
  };
  EventLoop& loop_;
  PlatformLog& log_;
  std::vector<Listener> resumeListeners_;
  bool exitRequested_ = false;
  std::function<void()> exitListener_;
};

}  // namespace engine
