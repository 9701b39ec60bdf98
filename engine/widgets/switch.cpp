/*
 * Turns touches into state changes. A touch is held from Began, may be handed to the scroll view
 * on Moved, and otherwise counts as a press if it ends inside the bounds. State changes go through
 * apply(), which keeps state_ and the sheet frame in step, while setState() adds the radio rule
 * across the parent's children.
 */
#include "engine/widgets/switch.h"

#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"

namespace engine {

Switch::Switch(Stage& stage, SwitchOptions options) : Group(stage), options_(std::move(options)) {
  // The pointer alone can't tell that the view has been removed; this token is checked before each
  // use of it.
  if (options_.scrollView) scrollViewAlive_ = options_.scrollView->token();
  box_ = add<ImageSheet>(options_.sheet, options_.frames, options_.size, options_.size);
  box_->setAnchor(0, 0);
  if (!options_.label.empty()) {
    text_ = add<Text>(options_.label, options_.labelStyle);
    text_->setAnchor(0, 0.5);
    text_->setPosition(options_.size + options_.labelGap, options_.size / 2);
  }
  setTouchListener([this](TouchEvent& e) { return onTouch(e); });
  setState(options_.initial);
}

void Switch::apply(SwitchState s) {
  state_ = s;
  box_->setFrame(s == SwitchState::On ? 1 : 0);
}

// Siblings are turned off through apply(), not setState(), and their onPress does not run.
void Switch::setState(SwitchState s) {
  apply(s);
  if (options_.style != SwitchStyle::Radio || s != SwitchState::On || !parent()) return;
  Group* g = parent();
  for (std::size_t i = 0; i < g->numChildren(); ++i) {
    auto* other = dynamic_cast<Switch*>(g->child(i));
    if (other && other != this && other->style() == SwitchStyle::Radio)
      other->apply(SwitchState::Off);
  }
}

bool Switch::onTouch(TouchEvent& e) {
  switch (e.phase) {
    case TouchPhase::Began:
      e.focus->setFocus(e.id, this);
      return true;
    case TouchPhase::Moved:
      if (options_.scrollView && scrollViewAlive_.alive() && movedPastSlop(e)) {
        options_.scrollView->takeFocus(e);
      }
      return true;
    // Also reached after takeFocus() has taken the touch, so nothing is pressed.
    case TouchPhase::Cancelled:
      return true;
    case TouchPhase::Ended:
      break;
  }
  e.focus->releaseFocus(e.id);
  if (!contentBounds().contains(e.x, e.y)) return true;
  if (options_.style == SwitchStyle::Checkbox)
    setState(isOn() ? SwitchState::Off : SwitchState::On);
  else
    setState(SwitchState::On);
  if (options_.onPress) options_.onPress(*this);
  return true;
}

}  // namespace engine
