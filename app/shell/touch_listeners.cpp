/*
 * Wraps the engine's press listener for plain taps and for rows that scroll, and frees the touch
 * focus of a whole display tree.
 */
#include "app/shell/touch_listeners.h"

#include <cstddef>
#include <utility>

#include "engine/display/group.h"

namespace qinghe::app {

engine::TouchListener onRelease(engine::DisplayObject* target, std::function<void()> onTap) {
  return engine::pressListener(*target, {.onPress = std::move(onTap)});
}

engine::TouchListener tapOrDrag(engine::DisplayObject* target, engine::ScrollView& scroll,
                                std::function<void()> onTap) {
  return engine::pressListener(*target, {.scrollView = &scroll, .onPress = std::move(onTap)});
}

void releaseFocusIn(engine::TouchDispatcher& touch, const engine::DisplayObject& obj) {
  touch.releaseFocusOf(&obj);
  // Leaves end the recursion here. The kind must be tested before the static_cast, which checks
  // nothing itself; a new kind with children has to be added to this test.
  if (obj.kind() != engine::DisplayObject::Kind::Group &&
      obj.kind() != engine::DisplayObject::Kind::Container)
    return;
  const auto& group = static_cast<const engine::Group&>(obj);
  for (std::size_t i = 0; i < group.numChildren(); ++i)
    releaseFocusIn(touch, *group.child(i));
}

}  // namespace qinghe::app
