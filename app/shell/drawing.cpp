/*
 * Adds rects and texts to a group and places them, by the top-left corner where the anchor is set
 * to (0, 0) and by the centre where it is left at its default.
 */
#include "app/shell/drawing.h"

#include <utility>

namespace qinghe::app {

engine::Rect* addRect(engine::Group& parent, double x, double y, double w, double h,
                      engine::Color fill) {
  auto* r = parent.add<engine::Rect>(w, h, fill);
  r->setAnchor(0, 0);
  r->setPosition(x, y);
  return r;
}

engine::Text* addText(engine::Group& parent, const std::string& text, engine::TextStyle style,
                      double x, double y) {
  auto* t = parent.add<engine::Text>(text, std::move(style));
  t->setAnchor(0, 0);
  t->setPosition(x, y);
  return t;
}

engine::Text* addCentredText(engine::Group& parent, const std::string& text, double size,
                             engine::Color color, double x, double y) {
  // Only size and colour are given, so the other style fields keep their defaults; use addText()
  // to pass a full style.
  auto* t = parent.add<engine::Text>(text, engine::TextStyle{.size = size, .color = color});
  t->setPosition(x, y);
  return t;
}

}  // namespace qinghe::app
