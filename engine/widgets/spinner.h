#pragma once

#include <string>

#include "engine/core/event_loop.h"
#include "engine/display/image.h"

namespace engine {

struct SpinnerOptions {
  std::string file = "images/sp.png";
  double width = 40, height = 40;
  // Degrees turned anticlockwise at each step, and the time between steps.
  double stepDegrees = 10;
  TimeMs intervalMs = 20;
};

// An image that turns by a fixed step at a fixed interval while started (a full turn in
// 720 ms by default). While it is not drawn (hidden, or on a screen that is not shown) it
// rests without a timer and picks up on the first frame at which it is drawn again. Its
// timer dies with it. Event thread only.
class Spinner : public Image {
 public:
  Spinner(Stage& stage, SpinnerOptions options = {});
  ~Spinner() override;

  void start();
  void stop();
  // Started and not stopped since, whether or not it is turning now.
  bool running() const { return started_; }
  // Turning now: started and drawn.
  bool turning() const { return timer_ != 0; }

 private:
  void turn();
  // Runs the timer when drawn, else waits for a frame at which it is.
  void resume();
  void rest();

  SpinnerOptions options_;
  bool started_ = false;
  TimerId timer_ = 0;
  FrameListenerId watch_ = 0;
};

}  // namespace engine
