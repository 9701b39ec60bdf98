#pragma once

#include <cstdint>

#include "engine/core/clock.h"

namespace engine {

class DisplayObject;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// Whether fingers after the first are delivered. Off until the app turns it on.
enum class MultiTouch { Off, On };

using TouchId = std::int64_t;

// One finger's change as the backend reports it, in content units.
struct TouchInput {
  TouchPhase phase = TouchPhase::Began;
  TouchId id = 0;
  double x = 0, y = 0;
  TimeMs time = 0;
};

// What a touch listener receives. x/y and xStart/yStart are in content units;
// xStart/yStart is where the finger went down.
struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  TouchId id = 0;
  double x = 0, y = 0;
  double xStart = 0, yStart = 0;
  TimeMs time = 0;
  // The object whose listener is being called.
  DisplayObject* target = nullptr;
};

}  // namespace engine
