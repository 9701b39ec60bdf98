/*
 * Holds a display node's placement and visibility, and maps points between its own space and the
 * content area. Setters return early on an unchanged value and otherwise mark the stage dirty only
 * if the picture is affected. Transforms are computed on demand by walking up the parents, so
 * nothing cached needs refreshing. Removal first ends the object's lifetime and then passes
 * ownership from the parent to the stage.
 */
#include "engine/display/display_object.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/display/group.h"
#include "engine/display/stage.h"

namespace engine {

DisplayObject::DisplayObject(Stage& stage, Kind kind) : stage_(stage), kind_(kind) {}

DisplayObject::~DisplayObject() = default;

void DisplayObject::changed() {
  if (drawn()) stage_.markDirty();
}

void DisplayObject::shownChanged(bool wasShown) {
  // Hiding an object leaves it not drawn, so changed() would miss it; the earlier state is needed
  // to redraw the place it left.
  if ((wasShown || shown()) && onShownBranch()) stage_.markDirty();
}

bool DisplayObject::onShownBranch() const {
  const DisplayObject* top = this;
  for (const Group* p = parent_; p; p = p->parent()) {
    if (!p->shown()) return false;
    top = p;
  }
  // The topmost ancestor must be a root of the stage, so a detached subtree does not count even if
  // all of it is visible.
  return !removed_ && stage_.isRoot(top);
}

void DisplayObject::markRemoved() {
  removed_ = true;
  // Ends the tokens at once, while the object itself lives on until the stage destroys it.
  lifetime_.reset();
  stage_.removed(*this);
  if (kind_ == Kind::Group || kind_ == Kind::Container) {
    auto* g = static_cast<Group*>(this);
    // Children are marked but stay owned by their group, so a later removeSelf() on one of them
    // does nothing.
    for (std::size_t i = 0; i < g->numChildren(); ++i)
      g->child(i)->markRemoved();
  }
}

void DisplayObject::removeSelf() {
  if (!parent_ || removed_) return;
  detach();
}

// Needs a parent. Marking comes first, so the stage is told of the removal while the object still
// hangs in its group.
void DisplayObject::detach() {
  if (!removed_) markRemoved();
  stage_.bury(parent_->release(this));
}

void DisplayObject::setX(double x) {
  if (x_ == x) return;
  x_ = x;
  changed();
}

void DisplayObject::setY(double y) {
  if (y_ == y) return;
  y_ = y;
  changed();
}

void DisplayObject::setPosition(double x, double y) {
  if (x_ == x && y_ == y) return;
  x_ = x;
  y_ = y;
  changed();
}

void DisplayObject::setAnchor(double ax, double ay) {
  if (anchorX_ == ax && anchorY_ == ay) return;
  anchorX_ = ax;
  anchorY_ = ay;
  changed();
}

void DisplayObject::setAlpha(double a) {
  // Clamped before the comparison, so setting 1.5 on an opaque object changes nothing.
  a = std::clamp(a, 0.0, 1.0);
  if (alpha_ == a) return;
  const bool was = shown();
  alpha_ = a;
  shownChanged(was);
}

void DisplayObject::setVisible(bool v) {
  if (visible_ == v) return;
  const bool was = shown();
  visible_ = v;
  shownChanged(was);
}

void DisplayObject::setScale(double sx, double sy) {
  if (xScale_ == sx && yScale_ == sy) return;
  xScale_ = sx;
  yScale_ = sy;
  changed();
}

void DisplayObject::setRotation(double degrees) {
  if (rotation_ == degrees) return;
  rotation_ = degrees;
  changed();
}

void DisplayObject::toFront() {
  if (parent_) parent_->insert(this);
}

void DisplayObject::toBack() {
  if (parent_) parent_->insert(this, 0);
}

// The rightmost step applies first: anchor, scale, rotation, position. With width 100, anchor 0.5,
// scale 2 and x 200, the left edge goes 0, -50, -100, 100.
Affine DisplayObject::localTransform() const {
  Affine m = Affine::translate(x_, y_);
  if (rotation_ != 0) m = m * Affine::rotate(rotation_);
  if (xScale_ != 1 || yScale_ != 1) m = m * Affine::scale(xScale_, yScale_);
  if (usesAnchor()) m = m * Affine::translate(-anchorX_ * width(), -anchorY_ * height());
  return m;
}

Affine DisplayObject::contentTransform() const {
  Affine m = localTransform();
  for (const Group* p = parent_; p; p = p->parent())
    m = p->localTransform() * m;
  return m;
}

Point DisplayObject::contentToLocal(double x, double y) const {
  const Affine m = contentTransform();
  // A zero scale has no inverse. Comparisons with NaN are false, so the hit tests that use this
  // point miss.
  if (m.determinant() == 0) {
    constexpr double kNowhere = std::numeric_limits<double>::quiet_NaN();
    return Point{kNowhere, kNowhere};
  }
  return m.inverse().apply({x, y});
}

Bounds DisplayObject::contentBounds() const {
  const Affine m = contentTransform();
  Bounds b;
  const double w = width(), h = height();
  // All four corners are needed, since rotation or a negative scale can make any of them the
  // outermost.
  for (Point p : {Point{0, 0}, Point{w, 0}, Point{0, h}, Point{w, h}})
    b.include(m.apply(p));
  return b;
}

bool DisplayObject::hitsShape(double x, double y) const {
  const Point p = contentToLocal(x, y);
  return p.x >= 0 && p.y >= 0 && p.x <= width() && p.y <= height();
}

}  // namespace engine
