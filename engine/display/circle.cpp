/*
 * Keeps a circle's radius, fill and stroke, marking the stage for redraw on changes, and tests
 * touches against the round shape.
 */
#include "engine/display/circle.h"

#include "engine/display/stage.h"

namespace engine {

Circle::Circle(Stage& stage, double radius, Color fill)
    : DisplayObject(stage, Kind::Circle), r_(radius), fill_(fill) {}

void Circle::setRadius(double r) {
  if (r_ == r) return;
  r_ = r;
  changed();
}

void Circle::setFill(Color c) {
  // The same colour still counts as a change while a picture or its path is set, because the
  // picture has to go.
  if (fill_ == c && !image_ && imagePath_.empty()) return;
  fill_ = c;
  image_.reset();
  imagePath_.clear();
  changed();
}

void Circle::setFillImage(const std::string& file, const std::string& baseDir) {
  imagePath_ = stage().resolve(file, baseDir);
  image_ = stage().imageSource().load(imagePath_).bitmap;
  changed();
}

void Circle::setStroke(Color c, double width) {
  if (strokeColor_ == c && strokeWidth_ == width) return;
  strokeColor_ = c;
  strokeWidth_ = width;
  changed();
}

bool Circle::hitsShape(double x, double y) const {
  // Local coordinates start at the box's top-left corner, so the centre is (r, r). With radius 10,
  // (3, 4) gives 49 + 36 = 85, within 100, and hits; (1, 1) gives 162 and misses.
  const Point p = contentToLocal(x, y);
  const double dx = p.x - r_, dy = p.y - r_;
  return dx * dx + dy * dy <= r_ * r_;
}

}  // namespace engine
