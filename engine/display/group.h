#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/display/display_object.h"

namespace engine {

// Holds children, drawn in order (the last on top). Owns them.
class Group : public DisplayObject {
 public:
  explicit Group(Stage& stage) : Group(stage, Kind::Group) {}
  ~Group() override;

  // Creates a T(stage, args...) as the last child and returns it (owned by this group).
  template <typename T, typename... Args>
  T* add(Args&&... args) {
    auto obj = std::make_unique<T>(stage(), std::forward<Args>(args)...);
    T* raw = obj.get();
    adopt(std::move(obj), children_.size());
    return raw;
  }
  // Moves obj from wherever it is to this group, at `index` (the end when absent).
  // Moving a group into itself or its own descendant is refused (returns false).
  bool insert(DisplayObject* obj, std::optional<std::size_t> index = std::nullopt);

  std::size_t numChildren() const { return children_.size(); }
  DisplayObject* child(std::size_t i) const {
    return i < children_.size() ? children_[i].get() : nullptr;
  }
  std::optional<std::size_t> indexOf(const DisplayObject* obj) const;
  // Removes every child.
  void clear();
  // The first object named `name` in this subtree (depth first), or null.
  DisplayObject* find(const std::string& name) const;

  double width() const override { return localBounds().width(); }
  double height() const override { return localBounds().height(); }
  Bounds contentBounds() const override;
  bool hitsShape(double, double) const override { return false; }
  // Bounds of the children in this group's local space.
  Bounds localBounds() const;

 protected:
  Group(Stage& stage, Kind kind) : DisplayObject(stage, kind) {}
  bool usesAnchor() const override { return false; }

 private:
  friend class DisplayObject;
  void adopt(std::unique_ptr<DisplayObject> obj, std::size_t index);
  std::unique_ptr<DisplayObject> release(DisplayObject* obj);

  std::vector<std::unique_ptr<DisplayObject>> children_;
};

// A group that clips its children to a box of width x height. The box is placed by the
// anchor like a shape's; children are positioned from the container's (x, y).
class Container : public Group {
 public:
  Container(Stage& stage, double width, double height);

  double width() const override { return w_; }
  double height() const override { return h_; }
  void setWidth(double w) override;
  void setHeight(double h) override;
  // The clip box in local coordinates.
  Bounds clipBox() const;
  Bounds contentBounds() const override;

 private:
  double w_, h_;
};

}  // namespace engine
