#pragma once

#include "engine/core/clock.h"
#include "engine/display/touch_event.h"

namespace engine {

// Whether fingers after the first are delivered. Off until the app turns it on.
enum class MultiTouch { Off, On };

// One finger's change as the backend reports it, in content units.
struct TouchInput {
  TouchPhase phase = TouchPhase::Began;
  TouchId id = 0;
  double x = 0, y = 0;
  TimeMs time = 0;
};

}  // namespace engine
