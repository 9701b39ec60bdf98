#pragma once

#include <functional>

#include "engine/display/display_object.h"
#include "engine/widgets/scroll_view.h"

namespace qinghe::app {

// A touch that moves further than this from where it began, horizontally or vertically, is
// a drag and taps nothing.
inline constexpr double kDragSlop = 5;

// Listener for target: takes the touches that begin on it and calls onTap when one is
// released over it. Every touch is consumed. target outlives the listener.
engine::TouchListener onRelease(engine::DisplayObject* target, std::function<void()> onTap);

// As onRelease, for a row inside scroll: a touch that moves further than kDragSlop is
// handed to scroll, which scrolls with it, and taps nothing. target lies inside scroll.
engine::TouchListener tapOrDrag(engine::DisplayObject* target, engine::ScrollView& scroll,
                                std::function<void()> onTap);

}  // namespace qinghe::app
