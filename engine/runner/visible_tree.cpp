/*
 * Collects the texts and pictures on show by walking the stage's layers depth first. On the way
 * down walk multiplies the alphas and narrows the clip box, and a hidden, removed or fully
 * transparent object ends its whole branch. Objects are appended as they are met, which gives the
 * drawing order.
 */
#include "engine/runner/visible_tree.h"

#include <algorithm>

#include "engine/display/circle.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

namespace engine {

namespace {

// Strips the resource root from path. With root "/app/res", "/app/res/images/back.png" gives
// "images/back.png". The added slash keeps "/app/res2/a.png" from matching, so that path comes
// back whole.
std::string appFileName(const Stage& stage, const std::string& path) {
  std::string root = stage.resourceRoot();
  if (root.empty()) return path;
  if (root.back() != '/') root += '/';
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0)
    return path.substr(root.size());
  return path;
}

// Touching boxes count as meeting, so a zero-width line still shows.
bool meets(const Bounds& a, const Bounds& b) {
  return !a.empty() && !b.empty() && a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax &&
         b.yMin <= a.yMax;
}

void walk(const Stage& stage, const DisplayObject& obj, double alpha, const Bounds& clip,
          VisibleTree& out) {
  if (!obj.visible() || obj.removed()) return;
  // Alpha multiplies down the tree: a child at 0.5 in a group at 0.5 has 0.25.
  const double effective = alpha * obj.alpha();
  if (effective <= 0) return;
  switch (obj.kind()) {
    case DisplayObject::Kind::Group:
    case DisplayObject::Kind::Container: {
      const auto& group = static_cast<const Group&>(obj);
      Bounds inner = clip;
      // Only a Container clips its children. A plain Group passes the clip on unchanged, so its
      // children are tested against the boxes further up.
      if (obj.kind() == DisplayObject::Kind::Container) {
        inner = intersect(clip, obj.contentBounds());
        if (inner.empty()) return;
      }
      for (std::size_t i = 0; i < group.numChildren(); ++i)
        walk(stage, *group.child(i), effective, inner, out);
      return;
    }
    case DisplayObject::Kind::Text: {
      const auto& text = static_cast<const Text&>(obj);
      const Bounds b = obj.contentBounds();
      if (text.text().empty() || !meets(b, clip)) return;
      out.texts.push_back(VisibleText{&text, text.text(), b, intersect(b, clip)});
      return;
    }
    case DisplayObject::Kind::Image:
    case DisplayObject::Kind::ImageSheet: {
      const auto& image = static_cast<const Image&>(obj);
      const Bounds b = obj.contentBounds();
      if (!meets(b, clip)) return;
      out.images.push_back(
          VisibleImage{&image, appFileName(stage, image.path()), b, intersect(b, clip)});
      return;
    }
    case DisplayObject::Kind::Circle: {
      const auto& circle = static_cast<const Circle&>(obj);
      const Bounds b = obj.contentBounds();
      // A circle without a picture is not listed.
      if (circle.fillImagePath().empty() || !meets(b, clip)) return;
      out.images.push_back(
          VisibleImage{&circle, appFileName(stage, circle.fillImagePath()), b, intersect(b, clip)});
      return;
    }
    default:
      return;
  }
}

}  // namespace

Bounds intersect(const Bounds& a, const Bounds& b) {
  if (a.empty() || b.empty()) return Bounds{};
  // Boxes that only touch still give a result: x 0..10 and 10..20 make a zero-width box at 10.
  Bounds r{std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
           std::min(a.yMax, b.yMax)};
  if (r.xMax < r.xMin || r.yMax < r.yMin) return Bounds{};
  return r;
}

VisibleTree collectVisible(Stage& stage) {
  VisibleTree out;
  const Bounds area{0, 0, stage.contentWidth(), stage.contentHeight()};
  // The walk starts at the layers and not at the root, so the root's own visibility and alpha have
  // to be applied here.
  if (!stage.root().visible() || stage.root().alpha() <= 0) return out;
  const double alpha = stage.root().alpha();
  for (Group* layer : {&stage.sceneLayer(), &stage.overlayLayer(), &stage.nativeLayer()})
    walk(stage, *layer, alpha, area, out);
  return out;
}

}  // namespace engine
