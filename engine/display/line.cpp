/*
 * Stores a polyline's points and derives its size, bounds and hits from them on each call, so
 * append() has no cached values to refresh. Bounds follow the points alone, without the stroke
 * width.
 */
#include "engine/display/line.h"

#include <cmath>

namespace engine {

Line::Line(Stage& stage, std::vector<Point> points, Color color, double strokeWidth)
    : DisplayObject(stage, Kind::Line),
      points_(std::move(points)),
      color_(color),
      strokeWidth_(strokeWidth) {}

void Line::append(Point p) {
  points_.push_back(p);
  changed();
}

void Line::setColor(Color c) {
  if (color_ == c) return;
  color_ = c;
  changed();
}

void Line::setStrokeWidth(double w) {
  if (strokeWidth_ == w) return;
  strokeWidth_ = w;
  changed();
}

static Bounds pointBounds(const std::vector<Point>& pts) {
  Bounds b;
  for (Point p : pts)
    b.include(p);
  return b;
}

double Line::width() const {
  return pointBounds(points_).width();
}
double Line::height() const {
  return pointBounds(points_).height();
}

Bounds Line::contentBounds() const {
  const Affine m = contentTransform();
  Bounds b;
  for (Point p : points_)
    b.include(m.apply(p));
  return b;
}

bool Line::hitsShape(double x, double y) const {
  const Point p = contentToLocal(x, y);
  // At least 1 unit either side, so thin lines can still be hit.
  const double reach = std::max(strokeWidth_ / 2, 1.0);
  for (std::size_t i = 1; i < points_.size(); ++i) {
    const Point a = points_[i - 1], b = points_[i];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // t is the nearest position along the segment; a zero-length one uses its start. From (0, 0)
    // to (10, 0), point (13, 4) gives 1.3, clamped to 1, hence a distance of 5.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    if (ex * ex + ey * ey <= reach * reach) return true;
  }
  return false;
}

}  // namespace engine
