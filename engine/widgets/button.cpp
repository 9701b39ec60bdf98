/*
 * Turns touches on a display object into presses, and builds a tap area on top of that. The
 * listener takes the focus when a touch begins and checks on release that the target still holds
 * it, so a scroll view that took the touch over meanwhile suppresses the press. Button supplies
 * its own rectangle as the flash.
 */
#include "engine/widgets/button.h"

#include <cmath>
#include <utility>

#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/widgets/scroll_view.h"

namespace engine {

// Each axis is tested alone and strictly: 5 units across is still a press, and so is 4 across with
// 4 down.
bool movedPastSlop(const TouchEvent& e) {
  return std::abs(e.x - e.xStart) > kDragSlop || std::abs(e.y - e.yStart) > kDragSlop;
}

TouchListener pressListener(DisplayObject& target, PressOptions options) {
  // Taken while the view exists; the raw pointer is used later only after this token says it is
  // alive.
  const Token scrollAlive = options.scrollView ? options.scrollView->token() : Token{};
  return [&target, scrollAlive, options = std::move(options)](TouchEvent& e) {
    TouchFocus& touch = *e.focus;
    switch (e.phase) {
      case TouchPhase::Began:
        touch.setFocus(e.id, &target);
        break;
      case TouchPhase::Moved:
        if (options.scrollView && scrollAlive.alive() && touch.focus(e.id) == &target &&
            movedPastSlop(e)) {
          options.scrollView->takeFocus(e);
        }
        break;
      case TouchPhase::Ended:
        if (touch.focus(e.id) != &target) break;
        touch.releaseFocus(e.id);
        if (!target.contentBounds().contains(e.x, e.y)) break;
        if (DisplayObject* flash = options.flash) {
          flash->setAlpha(1);
          target.stage().loop().after(
              options.flashMs, [flash] { flash->setAlpha(0); }, flash->token(), "button flash");
        }
        if (options.onPress) options.onPress();
        break;
      case TouchPhase::Cancelled:
        break;
    }
    return true;
  };
}

Button::Button(Stage& stage, ButtonOptions options) : Group(stage) {
  area_ = add<Rect>(options.width, options.height, options.flashColor);
  area_->setAnchor(0, 0);
  area_->setPosition(0, 0);
  area_->setAlpha(0);
  // The area rests at alpha 0, so hits must not depend on its being visible.
  area_->setHitTest(HitTest::Always);
  setTouchListener(pressListener(*this, {.scrollView = options.scrollView,
                                         .flash = area_,
                                         .flashMs = options.flashMs,
                                         .onPress = std::move(options.onPress)}));
}

}  // namespace engine
