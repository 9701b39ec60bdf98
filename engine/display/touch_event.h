#pragma once

#include <cstdint>

#include "engine/core/clock.h"

namespace engine {

class DisplayObject;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

using TouchId = std::int64_t;

// Where the later phases of a touch go, kept by whoever delivers touches to the tree.
// Listeners reach it through TouchEvent::focus. Event thread only.
class TouchFocus {
 public:
  virtual ~TouchFocus() = default;

  // All later phases of touch `id` go to obj (until released or the touch ends).
  // A null obj releases the focus.
  virtual void setFocus(TouchId id, DisplayObject* obj) = 0;
  void releaseFocus(TouchId id) { setFocus(id, nullptr); }
  // The focus object of touch id, or null.
  virtual DisplayObject* focus(TouchId id) const = 0;
  // Hand-over: obj takes touch id from whoever has it; the previous holder (focus
  // object, else the object that handled the last phase) gets a Cancelled phase.
  virtual void handOver(TouchId id, DisplayObject* obj) = 0;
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
  // The focus of the dispatcher delivering this event; never null in a listener.
  TouchFocus* focus = nullptr;
};

}  // namespace engine
