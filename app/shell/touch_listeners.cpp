#include "app/shell/touch_listeners.h"

#include <cmath>
#include <utility>

#include "engine/display/stage.h"

namespace qinghe::app {

namespace {

bool movedPastSlop(const engine::TouchEvent& e) {
  return std::abs(e.x - e.xStart) > kDragSlop || std::abs(e.y - e.yStart) > kDragSlop;
}

}  // namespace

engine::TouchListener onRelease(engine::DisplayObject* target, std::function<void()> onTap) {
  return [target, onTap = std::move(onTap)](engine::TouchEvent& e) {
    auto& touch = *e.focus;
    if (e.phase == engine::TouchPhase::Began) {
      touch.setFocus(e.id, target);
      return true;
    }
    if (e.phase != engine::TouchPhase::Ended) return true;
    touch.releaseFocus(e.id);
    if (target->contentBounds().contains(e.x, e.y)) onTap();
    return true;
  };
}

engine::TouchListener tapOrDrag(engine::DisplayObject* target, engine::ScrollView& scroll,
                                std::function<void()> onTap) {
  auto release = onRelease(target, std::move(onTap));
  return [&scroll, release = std::move(release)](engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Moved) {
      if (movedPastSlop(e)) scroll.takeFocus(e);
      return true;
    }
    return release(e);
  };
}

}  // namespace qinghe::app
