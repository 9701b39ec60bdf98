#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/display/image_source.h"

namespace engine {

// A decoded picture. An empty bitmap (width 0) stands for a missing or broken file.
class Bitmap {
 public:
  Bitmap();
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  struct Impl;  // defined inside engine/render only
  Impl* impl() const { return impl_.get(); }

 private:
  friend class ImageCache;
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<Impl> impl_;
};

// Loads PNG and JPEG files once and keeps them by path. A missing or corrupt file is
// logged to stderr and gives an empty bitmap (not kept, so a file written later loads);
// it never throws. A JPEG whose header reads counts as loaded: its pixels are decoded by the
// renderer at the size it is drawn. Event thread only (one per stage).
class ImageCache : public ImageSource {
 public:
  ImageCache();
  ~ImageCache() override;
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  Picture load(const std::string& path) override;
  // Forgets path, so that a file written since (a finished download) is read again.
  void forget(const std::string& path);
  std::size_t size() const { return cache_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<const Bitmap>> cache_;
};

}  // namespace engine
