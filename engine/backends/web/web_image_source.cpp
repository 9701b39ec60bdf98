/*
 * Loads pictures in two steps: load() takes the size from the file's header at once and asks the
 * page to decode, and decoded() later marks the bitmap ready or broken and runs the ready
 * callback. byPath_ keeps the bitmaps, so a path found there is not read again; byHandle_ leads
 * from the page's handle to a bitmap while its decoding is awaited. When a bitmap's last owner
 * lets go, its Impl drops the page's picture.
 */
#include "engine/backends/web/web_image_source.h"

#include <emscripten.h>

#include <cstdio>
#include <iostream>

namespace engine {

namespace {

// Enough of the file for a PNG's header, and for a JPEG's frame header after its EXIF and XMP.
constexpr std::size_t kHeaderBytes = 512 * 1024;

std::string readStart(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string bytes(kHeaderBytes, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Cut to what was read, so that the zero filling is not taken for file content.
  bytes.resize(got);
  return bytes;
}

}  // namespace

EM_JS(int, qinghe_js_decode_picture, (void* owner, const char* path, const char* mime),
      { return Module.qh.decodePicture(owner, path, mime); });
EM_JS(void, qinghe_js_drop_picture, (int handle), { Module.qh.dropPicture(handle); });

Bitmap::Impl::~Impl() {
  if (handle != 0) qinghe_js_drop_picture(handle);
}

// Defined here, where Impl is complete, because destroying a bitmap destroys its Impl.
Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;

void Bitmap::reset(int width, int height, std::unique_ptr<Impl> impl) {
  width_ = width;
  height_ = height;
  impl_ = std::move(impl);
}

WebImageSource::WebImageSource() = default;

WebImageSource::~WebImageSource() = default;

Picture WebImageSource::load(const std::string& path) {
  if (auto it = byPath_.find(path); it != byPath_.end()) {
    return Picture{it->second, it->second->width(), it->second->height()};
  }
  const std::optional<PictureHeader> header = readPictureHeader(readStart(path));
  if (!header) {
    std::cerr << "image: cannot load " << path << "\n";
    return Picture{std::make_shared<const Bitmap>(), 0, 0};
  }
  auto impl = std::make_unique<Bitmap::Impl>();
  impl->handle = qinghe_js_decode_picture(
      this, path.c_str(), header->kind == PictureHeader::Kind::Png ? "image/png" : "image/jpeg");
  impl->broken = impl->handle == 0;
  // Kept aside because impl is moved into the bitmap before the handle is filed.
  const int handle = impl->handle;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->reset(header->width, header->height, std::move(impl));
  std::shared_ptr<const Bitmap> shared = bitmap;
  byPath_.emplace(path, shared);
  if (handle != 0) byHandle_.emplace(handle, shared);
  return Picture{shared, header->width, header->height};
}

void WebImageSource::decoded(int handle, bool ok) {
  auto it = byHandle_.find(handle);
  if (it == byHandle_.end()) return;
  std::shared_ptr<const Bitmap> bitmap = it->second.lock();
  // The entry goes before the callback runs, so a second report for this handle is ignored.
  byHandle_.erase(it);
  if (!bitmap) return;
  if (ok) {
    bitmap->impl()->ready = true;
  } else {
    bitmap->impl()->broken = true;
    std::cerr << "image: the browser could not decode a picture\n";
  }
  if (ready_) ready_();
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void qinghe_web_picture_ready(void* owner, int handle, int ok) {
  static_cast<engine::WebImageSource*>(owner)->decoded(handle, ok != 0);
}
