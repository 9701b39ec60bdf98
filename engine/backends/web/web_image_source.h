#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/display/image_source.h"
#include "engine/display/picture_header.h"
#include "engine/render/bitmap.h"

namespace engine {

// The browser's decoded picture behind a Bitmap: the page's handle for it, 0 when the file
// could not be handed over; drawn once ready.
struct Bitmap::Impl {
  int handle = 0;
  bool ready = false;
  bool broken = false;
  ~Impl();
};

// Pictures decoded by the browser. load() reads the file's header for its size at once (from
// the page's in-memory file system, where the packed pictures and downloads are), then the
// browser decodes it with createImageBitmap: until then the bitmap draws nothing, and `ready`
// runs when it can be drawn (the host marks the stage dirty). A missing or broken file gives an
// empty picture and is not kept, so a file written later loads. Event thread only.
class WebImageSource final : public ImageSource {
 public:
  WebImageSource();
  ~WebImageSource() override;
  WebImageSource(const WebImageSource&) = delete;
  WebImageSource& operator=(const WebImageSource&) = delete;

  // Runs whenever a picture has become ready to draw (or failed to decode).
  void setReady(std::function<void()> ready) { ready_ = std::move(ready); }

  Picture load(const std::string& path) override;
  // From the page: the picture with this handle decoded (or failed to).
  void decoded(int handle, bool ok);
  std::size_t size() const { return byPath_.size(); }

 private:
  std::function<void()> ready_;
  std::unordered_map<std::string, std::shared_ptr<const Bitmap>> byPath_;
  std::unordered_map<int, std::weak_ptr<const Bitmap>> byHandle_;
};

}  // namespace engine
