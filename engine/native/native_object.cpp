/*
 * Keeps the box, visibility and lifetime state that native controls share, and mirrors it onto a
 * group in the native layer. Removal is handed to NativeUi, which owns the object.
 */
#include "engine/native/native_object.h"

#include "engine/display/group.h"
#include "engine/native/native_ui.h"

namespace engine {

// A negative or NaN size becomes 0, as in setSize().
NativeObject::NativeObject(NativeUi& ui, Kind kind, const NativePlacement& place)
    : ui_(ui),
      kind_(kind),
      owner_(place.owner),
      screen_(place.screen),
      screenToken_(place.screen ? place.screen->token() : Token{}),
      x_(place.x),
      y_(place.y),
      w_(place.width > 0 ? place.width : 0),
      h_(place.height > 0 ? place.height : 0) {
  view_ = ui.layer().add<Group>();
  view_->setName("native");
  view_->setPosition(x_ - w_ / 2, y_ - h_ / 2);
  viewToken_ = view_->token();
}

NativeObject::~NativeObject() {
  // The stage may have gone first and taken the view with it.
  if (viewToken_.alive() && !view_->removed()) view_->removeSelf();
}

bool NativeObject::ownerAlive() const {
  return owner_.alive() && screenToken_.alive();
}

void NativeObject::removeSelf() {
  if (!removed_) ui_.release(this);
}

void NativeObject::setVisible(bool visible) {
  const bool was = shown();
  visible_ = visible;
  applyShown(was);
}

void NativeObject::setScreenShown(bool shown) {
  const bool was = this->shown();
  screenShown_ = shown;
  applyShown(was);
}

// Callers read shown() before changing a flag and pass it in, so the notices go out only when the
// object really goes from shown to not shown.
void NativeObject::applyShown(bool wasShown) {
  if (!removed_) view_->setVisible(shown());
  if (wasShown && !shown()) {
    stoppedShowing();
    ui_.objectStoppedShowing(this);
  }
}

void NativeObject::setPosition(double x, double y) {
  x_ = x;
  y_ = y;
  view_->setPosition(x_ - w_ / 2, y_ - h_ / 2);
}

void NativeObject::setSize(double width, double height) {
  w_ = width > 0 ? width : 0;
  h_ = height > 0 ? height : 0;
  // The position is the centre, so a new size also moves the top-left corner: 200 x 30 at (160,
  // 240) puts the view at (60, 225).
  view_->setPosition(x_ - w_ / 2, y_ - h_ / 2);
  layout();
}

Bounds NativeObject::bounds() const {
  return Bounds{x_ - w_ / 2, y_ - h_ / 2, x_ + w_ / 2, y_ + h_ / 2};
}

}  // namespace engine
