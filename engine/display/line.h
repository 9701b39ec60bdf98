#pragma once

#include <vector>

#include "engine/display/display_object.h"

namespace engine {

// A polyline through points given in local coordinates; (x, y) is the origin of the
// points (no anchor).
class Line : public DisplayObject {
 public:
  Line(Stage& stage, std::vector<Point> points, Color color = Color{0, 0, 0, 1},
       double strokeWidth = 1);

  const std::vector<Point>& points() const { return points_; }
  void append(Point p);
  Color color() const { return color_; }
  void setColor(Color c);
  double strokeWidth() const { return strokeWidth_; }
  void setStrokeWidth(double w);

  double width() const override;
  double height() const override;
  Bounds contentBounds() const override;
  bool hitsShape(double x, double y) const override;

 protected:
  bool usesAnchor() const override { return false; }

 private:
  std::vector<Point> points_;
  Color color_;
  double strokeWidth_;
};

}  // namespace engine
