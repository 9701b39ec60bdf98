#pragma once

#include <gtest/gtest.h>

#include "engine/core/event_loop.h"
#include "engine/display/stage.h"

namespace engine::testing {

// One headless app: virtual time, a loop and a stage rooted at the repository.
struct StageFixture : ::testing::Test {
  VirtualClock clock;
  EventLoop loop{clock};
  Stage stage{loop, StageOptions{QINGHE_SOURCE_DIR}};

  void advance(TimeMs ms) { loop.advance(clock, ms); }
  bool touch(TouchPhase phase, double x, double y, TouchId id = 1) {
    return stage.touch().dispatch(TouchInput{phase, id, x, y, clock.now()});
  }
};

}  // namespace engine::testing
