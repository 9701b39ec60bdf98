#pragma once

#include <memory>
#include <string>

#include "engine/display/display_object.h"
#include "engine/display/image_source.h"

namespace engine {

// A picture file drawn at a given size. `file` is relative to baseDir, or to the stage's
// resource root when baseDir is empty ("images/back.png"). A size of 0 or less takes the
// picture's own size. A missing or broken file draws nothing and keeps the given size.
class Image : public DisplayObject {
 public:
  Image(Stage& stage, const std::string& file, double width = 0, double height = 0,
        const std::string& baseDir = {});

  double width() const override { return w_; }
  double height() const override { return h_; }
  void setWidth(double w) override;
  void setHeight(double h) override;
  void setSize(double w, double h);

  // The path the picture was loaded from, and whether it loaded.
  const std::string& path() const { return path_; }
  bool loaded() const { return !picture_.empty(); }
  int pixelWidth() const { return picture_.width; }
  int pixelHeight() const { return picture_.height; }
  const std::shared_ptr<const Bitmap>& bitmap() const { return picture_.bitmap; }

 protected:
  Image(Stage& stage, Kind kind, const std::string& file, double width, double height,
        const std::string& baseDir);

 private:
  std::string path_;
  Picture picture_;
  double w_, h_;
};

}  // namespace engine
