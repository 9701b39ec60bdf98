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
// 720 ms by default). Its timer dies with it. Event thread only.
class Spinner : public Image {
 public:
  Spinner(Stage& stage, SpinnerOptions options = {});
  ~Spinner() override;

  void start();
  void stop();
  bool running() const { return timer_ != 0; }

 private:
  void turn();

  SpinnerOptions options_;
  TimerId timer_ = 0;
};

}  // namespace engine
