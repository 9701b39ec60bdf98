/*
 * Loads the picture once, at construction, and afterwards changes only the size it is drawn at.
 */
#include "engine/display/image.h"

#include "engine/display/stage.h"

namespace engine {

Image::Image(Stage& stage, const std::string& file, double width, double height,
             const std::string& baseDir)
    : Image(stage, Kind::Image, file, width, height, baseDir) {}

// path_, picture_, w_ and h_ must stay declared in this order, as each initialiser reads earlier
// ones. Each side falls back alone: width 50, height 0 on a 200 x 100 picture gives 50 x 100.
Image::Image(Stage& stage, Kind kind, const std::string& file, double width, double height,
             const std::string& baseDir)
    : DisplayObject(stage, kind),
      path_(stage.resolve(file, baseDir)),
      picture_(stage.imageSource().load(path_)),
      w_(width > 0 ? width : picture_.width),
      h_(height > 0 ? height : picture_.height) {}

void Image::setWidth(double w) {
  if (w_ == w) return;
  w_ = w;
  changed();
}

void Image::setHeight(double h) {
  if (h_ == h) return;
  h_ = h;
  changed();
}

void Image::setSize(double w, double h) {
  if (w_ == w && h_ == h) return;
  w_ = w;
  h_ = h;
  changed();
}

}  // namespace engine
