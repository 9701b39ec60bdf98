#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/display/image_source.h"
#include "engine/render/bitmap.h"

namespace engine {

// Loads PNG and JPEG files once and keeps them by path. A missing or corrupt file is
// logged to stderr and gives an empty bitmap (not kept, so a file written later loads);
// it never throws. A JPEG whose header reads counts as loaded: its pixels are decoded by the
// Cairo renderer at the size it is drawn. Event thread only (one per stage).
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
