/*
 * Keeps the ownership tree: each child sits in one group's children_ vector, whose order is the
 * drawing order, while its parent_ points back to that group. A move runs insert(), then the old
 * parent's release(), then adopt(), so the unique_ptr and parent_ change hands together. The
 * bounds methods work out their boxes from the children on each call and store nothing. A
 * Container answers with its clip box instead of its children's extent, so localBounds() handles
 * it apart from a plain group.
 */
#include "engine/display/group.h"

#include <algorithm>

#include "engine/display/stage.h"

namespace engine {

Group::~Group() {
  // Children go first, last drawn first, while the group is still whole.
  while (!children_.empty())
    children_.pop_back();
}

// An index past the end is clamped to the end. A child that is not shown joins without a changed()
// call.
void Group::adopt(std::unique_ptr<DisplayObject> obj, std::size_t index) {
  obj->parent_ = this;
  index = std::min(index, children_.size());
  const bool shown = obj->shown();
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(obj));
  if (shown) changed();
}

std::unique_ptr<DisplayObject> Group::release(DisplayObject* obj) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == obj; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<DisplayObject> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  if (out->shown()) changed();
  return out;
}

bool Group::insert(DisplayObject* obj, std::optional<std::size_t> index) {
  if (!obj || obj == this || obj->removed() || !obj->parent()) return false;
  // Adopting an ancestor would make a loop of groups owning each other, cut off from the root.
  for (const Group* p = this; p; p = p->parent()) {
    if (p == obj) return false;
  }
  Group* from = obj->parent();
  if (from == this) {
    // Already in place: nothing moves.
    const std::size_t at = *indexOf(obj);
    if (std::min(index.value_or(children_.size()), children_.size() - 1) == at) return true;
  }
  auto owned = from->release(obj);
  if (!owned) return false;
  // The index counts positions after the release: moving A to 2 in A, B, C first leaves B, C, then
  // gives B, C, A.
  adopt(std::move(owned), index.value_or(children_.size()));
  return true;
}

std::optional<std::size_t> Group::indexOf(const DisplayObject* obj) const {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == obj) return i;
  }
  return std::nullopt;
}

void Group::clear() {
  // Children of a removed group are marked removed already, so removeSelf() would keep them.
  while (!children_.empty()) {
    // The loop ends only if detach() takes the child out of children_.
    children_.back()->detach();
  }
}

DisplayObject* Group::find(const std::string& name) const {
  for (const auto& c : children_) {
    if (c->name() == name) return c.get();
    if (c->kind() == Kind::Group || c->kind() == Kind::Container) {
      if (auto* hit = static_cast<const Group*>(c.get())->find(name)) return hit;
    }
  }
  return nullptr;
}

Bounds Group::localBounds() const {
  Bounds b;
  for (const auto& c : children_) {
    const Affine m = c->localTransform();
    if (c->kind() == Kind::Group) {
      const Bounds cb = static_cast<const Group*>(c.get())->localBounds();
      // A default empty box still has corners, (0, 0) and (-1, -1), which would stretch the
      // result.
      if (cb.empty()) continue;
      // Rotation can make any corner the outermost one, so all four are mapped.
      for (Point p : {Point{cb.xMin, cb.yMin}, Point{cb.xMax, cb.yMin}, Point{cb.xMin, cb.yMax},
                      Point{cb.xMax, cb.yMax}}) {
        b.include(m.apply(p));
      }
      continue;
    }
    if (c->kind() == Kind::Container) {
      const Bounds cb = static_cast<const Container*>(c.get())->clipBox();
      for (Point p : {Point{cb.xMin, cb.yMin}, Point{cb.xMax, cb.yMin}, Point{cb.xMin, cb.yMax},
                      Point{cb.xMax, cb.yMax}}) {
        b.include(m.apply(p));
      }
      continue;
    }
    const double w = c->width(), h = c->height();
    for (Point p : {Point{0, 0}, Point{w, 0}, Point{0, h}, Point{w, h}})
      b.include(m.apply(p));
  }
  return b;
}

Bounds Group::contentBounds() const {
  Bounds b;
  for (const auto& c : children_)
    b.include(c->contentBounds());
  return b;
}

Container::Container(Stage& stage, double width, double height)
    : Group(stage, Kind::Container), w_(width), h_(height) {}

void Container::setWidth(double w) {
  if (w_ == w) return;
  w_ = w;
  changed();
}

void Container::setHeight(double h) {
  if (h_ == h) return;
  h_ = h;
  changed();
}

Bounds Container::clipBox() const {
  // With anchorX 0.5 and a width of 100 the box runs from -50 to 50; with anchorX 0, from 0 to
  // 100.
  return Bounds{-anchorX() * w_, -anchorY() * h_, (1 - anchorX()) * w_, (1 - anchorY()) * h_};
}

Bounds Container::contentBounds() const {
  const Affine m = contentTransform();
  const Bounds cb = clipBox();
  Bounds b;
  for (Point p : {Point{cb.xMin, cb.yMin}, Point{cb.xMax, cb.yMin}, Point{cb.xMin, cb.yMax},
                  Point{cb.xMax, cb.yMax}}) {
    b.include(m.apply(p));
  }
  return b;
}

}  // namespace engine
