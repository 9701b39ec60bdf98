#pragma once

#include <functional>

#include "engine/display/display_object.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"

namespace qinghe::app {

// Listener for target: takes the touches that begin on it and calls onTap when one is
// released over it (engine::pressListener, no flash). Every touch is consumed. target
// outlives the listener.
engine::TouchListener onRelease(engine::DisplayObject* target, std::function<void()> onTap);

// As onRelease, for a row inside scroll: a touch that moves further than engine::kDragSlop
// is handed to scroll, which scrolls with it, and taps nothing. target lies inside scroll.
engine::TouchListener tapOrDrag(engine::DisplayObject* target, engine::ScrollView& scroll,
                                std::function<void()> onTap);

// Releases every touch focus that obj or an object inside it holds.
void releaseFocusIn(engine::TouchDispatcher& touch, const engine::DisplayObject& obj);

}  // namespace qinghe::app
