#pragma once

#include <functional>

#include "engine/core/clock.h"
#include "engine/display/display_object.h"
#include "engine/display/group.h"

namespace engine {

class Rect;
class ScrollView;

// A touch that moves further than this from where it began, horizontally or vertically, is
// a drag: inside a scroll view it scrolls and presses nothing.
inline constexpr double kDragSlop = 5;
// How long a pressed tap area flashes.
inline constexpr TimeMs kFlashMs = 50;

// Whether touch e is further than kDragSlop from where it began.
bool movedPastSlop(const TouchEvent& e);

struct PressOptions {
  // When the target lies in a scroll view: a touch that moves past kDragSlop is handed to
  // it and presses nothing. Once the view has been removed the target acts as one without.
  ScrollView* scrollView = nullptr;
  // Shown (alpha 1) for flashMs at each press, then hidden (alpha 0); null flashes nothing.
  // It lives as long as the target.
  DisplayObject* flash = nullptr;
  TimeMs flashMs = kFlashMs;
  // Runs on the event thread at each press, after the flash has begun.
  std::function<void()> onPress;
};

// The touch listener that makes target pressable: it takes every touch that begins on it,
// and a press is a touch released over it while it still holds that touch (a touch whose
// focus was released or handed over presses nothing). Every touch is consumed. The
// listener belongs to target.
TouchListener pressListener(DisplayObject& target, PressOptions options);

struct ButtonOptions {
  // The tap area's size; its top-left corner is the button's (x, y).
  double width = 0, height = 0;
  // The colour the area flashes in; it is transparent otherwise.
  Color flashColor{1, 1, 1, 0.5};
  TimeMs flashMs = kFlashMs;
  ScrollView* scrollView = nullptr;
  std::function<void()> onPress;
};

// A rectangular tap area that flashes when pressed (pressListener). Icons and labels added
// to it are drawn over the area and press it too. Event thread only.
class Button : public Group {
 public:
  Button(Stage& stage, ButtonOptions options);

  // The area; its alpha is 1 while it flashes, else 0.
  Rect& area() const { return *area_; }

 private:
  Rect* area_ = nullptr;
};

}  // namespace engine
