#pragma once

#include <memory>
#include <string>

#include "engine/display/display_object.h"

namespace engine {

class Bitmap;

// A circle, (x, y) at its centre by default, filled with a colour or a picture that is
// scaled to cover the circle.
class Circle : public DisplayObject {
 public:
  Circle(Stage& stage, double radius, Color fill = Color{1, 1, 1, 1});

  double radius() const { return r_; }
  void setRadius(double r);
  double width() const override { return 2 * r_; }
  double height() const override { return 2 * r_; }
  void setWidth(double w) override { setRadius(w / 2); }
  void setHeight(double h) override { setRadius(h / 2); }

  Color fill() const { return fill_; }
  void setFill(Color c);
  // The picture `file` under baseDir (the stage's resource root when empty).
  void setFillImage(const std::string& file, const std::string& baseDir = {});
  const std::shared_ptr<const Bitmap>& fillImage() const { return image_; }
  // The picture's file as loaded (under baseDir or the resource root); empty with a colour.
  const std::string& fillImagePath() const { return imagePath_; }
  void setStroke(Color c, double width);
  Color strokeColor() const { return strokeColor_; }
  double strokeWidth() const { return strokeWidth_; }
  bool hitsShape(double x, double y) const override;

 private:
  double r_;
  Color fill_;
  std::shared_ptr<const Bitmap> image_;
  std::string imagePath_;
  Color strokeColor_{0, 0, 0, 1};
  double strokeWidth_ = 0;
};

}  // namespace engine
