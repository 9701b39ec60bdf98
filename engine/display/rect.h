#pragma once

#include "engine/display/display_object.h"

namespace engine {

// A rectangle with a fill (colour or vertical gradient), an optional stroke and
// optional rounded corners.
class Rect : public DisplayObject {
 public:
  Rect(Stage& stage, double width, double height, Paint fill = Color{1, 1, 1, 1});

  double width() const override { return w_; }
  double height() const override { return h_; }
  void setWidth(double w) override;
  void setHeight(double h) override;
  void setSize(double w, double h);

  const Paint& fill() const { return fill_; }
  void setFill(Paint p);
  // A stroke of width 0 (the default) draws none. The stroke is centred on the edge.
  void setStroke(Color c, double width);
  Color strokeColor() const { return strokeColor_; }
  double strokeWidth() const { return strokeWidth_; }
  double cornerRadius() const { return radius_; }
  void setCornerRadius(double r);

 private:
  double w_, h_;
  Paint fill_;
  Color strokeColor_{0, 0, 0, 1};
  double strokeWidth_ = 0;
  double radius_ = 0;
};

}  // namespace engine
