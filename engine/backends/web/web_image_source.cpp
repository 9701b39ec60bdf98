#include "engine/backends/web/web_image_source.h"

#include <emscripten.h>

#include <cstdio>
#include <iostream>

namespace engine {

namespace {

// Enough of the file for a PNG's header, and for a JPEG's frame header after its usual segments.
constexpr std::size_t kHeaderBytes = 64 * 1024;

unsigned byteAt(std::string_view b, std::size_t i) {
  return static_cast<unsigned char>(b[i]);
}

std::uint32_t bigEndian32(std::string_view b, std::size_t i) {
  return (byteAt(b, i) << 24) | (byteAt(b, i + 1) << 16) | (byteAt(b, i + 2) << 8) |
         byteAt(b, i + 3);
}

std::optional<PictureHeader> jpegHeader(std::string_view b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (byteAt(b, at) != 0xff) return std::nullopt;
    const unsigned marker = byteAt(b, at + 1);
    if (marker == 0xff) {
      ++at;
      continue;
    }
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;
    const std::size_t length = (byteAt(b, at + 2) << 8) | byteAt(b, at + 3);
    if (length < 2) return std::nullopt;
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > b.size() || length < 7) return std::nullopt;
      const int height = static_cast<int>((byteAt(b, at + 5) << 8) | byteAt(b, at + 6));
      const int width = static_cast<int>((byteAt(b, at + 7) << 8) | byteAt(b, at + 8));
      if (width <= 0 || height <= 0) return std::nullopt;
      return PictureHeader{PictureHeader::Kind::Jpeg, width, height};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::string readStart(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string bytes(kHeaderBytes, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

}  // namespace

EM_JS(int, qinghe_js_decode_picture, (void* owner, const char* path, const char* mime),
      { return Module.qh.decodePicture(owner, path, mime); });
EM_JS(void, qinghe_js_drop_picture, (int handle), { Module.qh.dropPicture(handle); });

std::optional<PictureHeader> readPictureHeader(std::string_view b) {
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() >= 24 && std::equal(kPng, kPng + 8, b.begin(), [](unsigned char p, char c) {
        return p == static_cast<unsigned char>(c);
      })) {
    if (b.substr(12, 4) != "IHDR") return std::nullopt;
    const std::uint32_t w = bigEndian32(b, 16);
    const std::uint32_t h = bigEndian32(b, 20);
    if (w == 0 || h == 0 || w > (1u << 24) || h > (1u << 24)) return std::nullopt;
    return PictureHeader{PictureHeader::Kind::Png, static_cast<int>(w), static_cast<int>(h)};
  }
  if (b.size() >= 4 && byteAt(b, 0) == 0xff && byteAt(b, 1) == 0xd8) return jpegHeader(b);
  return std::nullopt;
}

Bitmap::Impl::~Impl() {
  if (handle != 0) qinghe_js_drop_picture(handle);
}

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
