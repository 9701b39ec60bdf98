#pragma once

#include <memory>
#include <string>

namespace engine {

// Decoded pixels, defined by the image source that made them; the display tree only
// keeps them for the renderer.
class Bitmap;

// A loaded picture file: its pixels and their size. A missing or broken file gives a
// 0 x 0 picture.
struct Picture {
  std::shared_ptr<const Bitmap> bitmap;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Loads picture files for the display tree by path. Never throws. Event thread only.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual Picture load(const std::string& path) = 0;
};

}  // namespace engine
