#pragma once

#include <string>
#include <vector>

#include "engine/display/geometry.h"

namespace engine {

class DisplayObject;
class Stage;
class Text;

struct VisibleText {
  const Text* object = nullptr;
  std::string text{};
  // The object's box on the content area.
  Bounds bounds{};
  // The part of the box that can be seen: inside the content area and every clip above it.
  Bounds seen{};
};

// An image, an image sheet or a circle filled with a picture.
struct VisibleImage {
  const DisplayObject* object = nullptr;
  // As the app named it ("images/back.png"): the path relative to the resource root, or
  // the full path for files elsewhere (downloaded pictures).
  std::string file{};
  Bounds bounds{};
  Bounds seen{};
};

// Texts and images that are visible now, in drawing order (the topmost last). Visible means:
// in the scene, overlay or native layer; shown along the whole chain of parents; an
// effective alpha above 0; at least partly inside the content area and every clipping
// container above it. Covered objects count as visible.
struct VisibleTree {
  std::vector<VisibleText> texts{};
  std::vector<VisibleImage> images{};
};

VisibleTree collectVisible(Stage& stage);

// The box of b that lies inside clip (empty when they do not meet).
Bounds intersect(const Bounds& a, const Bounds& b);

}  // namespace engine
