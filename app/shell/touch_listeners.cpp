#include "app/shell/touch_listeners.h"

#include <utility>

namespace qinghe::app {

engine::TouchListener onRelease(engine::DisplayObject* target, std::function<void()> onTap) {
  return engine::pressListener(*target, {.onPress = std::move(onTap)});
}

engine::TouchListener tapOrDrag(engine::DisplayObject* target, engine::ScrollView& scroll,
                                std::function<void()> onTap) {
  return engine::pressListener(*target, {.scrollView = &scroll, .onPress = std::move(onTap)});
}

}  // namespace qinghe::app
