#pragma once

#include <memory>

namespace engine {

// A decoded picture, as the backend's image source made it. An empty bitmap (width 0) stands
// for a missing or broken file. Impl is defined by the one backend linked into the program.
class Bitmap {
 public:
  Bitmap();
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  struct Impl;
  Impl* impl() const { return impl_.get(); }
  // Set by the image source that made the bitmap.
  void reset(int width, int height, std::unique_ptr<Impl> impl);

 private:
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
