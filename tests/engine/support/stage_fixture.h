#pragma once

#include <gtest/gtest.h>

#include "engine/anim/tween.h"
#include "engine/backends/cairo/image_cache.h"
#include "engine/backends/cairo/text_engine.h"
#include "engine/core/event_loop.h"
#include "engine/display/stage.h"
#include "engine/input/touch_dispatcher.h"

namespace engine::testing {

// One headless app: virtual time, a loop and a stage rooted at the repository, with the
// text engine, image cache, tweens and touch dispatch a host gives it.
struct StageFixture : ::testing::Test {
  VirtualClock clock;
  EventLoop loop{clock};
  TextEngine text;
  ImageCache images;
  Tweens tweens{loop};
  Stage stage{loop, StageOptions{QINGHE_SOURCE_DIR}, text, images};
  TouchDispatcher dispatcher{stage};

  void advance(TimeMs ms) { loop.advance(clock, ms); }
  bool touch(TouchPhase phase, double x, double y, TouchId id = 1) {
    return dispatcher.dispatch(TouchInput{phase, id, x, y, clock.now()});
  }
};

}  // namespace engine::testing
