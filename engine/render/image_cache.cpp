/*
 * Decodes PNG and JPEG files into Cairo surfaces and keeps the results by path. load() reads the
 * file, picks a decoder from its first bytes rather than its extension, and hands the surface to a
 * Bitmap shared by the cache and the returned Picture. A failed load is logged and gives a Picture
 * of an empty bitmap, and the next load of that path tries the file again.
 */
#include "engine/render/image_cache.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include <jpeglib.h>

#include "engine/render/render_internal.h"

namespace engine {

// Constructor and destructor are defined here because unique_ptr<Impl> needs the complete Impl to
// delete it.
Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;

namespace {

// mgr must stay the first member: onJpegError casts libjpeg's pointer to it back to the whole
// struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so this jumps back into decodeJpeg, after
// saving the text that is reported there.
void onJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

void silentJpegMessage(j_common_ptr) {}

// Decodes a JPEG held in memory into an RGB24 surface. No C++ object with a destructor
// lives between setjmp and the calls that may jump.
cairo_surface_t* decodeJpeg(const unsigned char* bytes, unsigned long size, char* errorOut,
                            std::size_t errorSize) {
  jpeg_decompress_struct info;
  JpegError err;
  // Zeroed so that the error path may call jpeg_destroy_decompress even when
  // jpeg_create_decompress itself fails.
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = silentJpegMessage;
  err.message[0] = 0;
  // Volatile because it changes after setjmp; without it, its value after a longjmp would be
  // indeterminate and the surface could leak.
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(err.jump)) {
    std::snprintf(errorOut, errorSize, "%s", err.message);
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, size);
  jpeg_read_header(&info, TRUE);
  // Must come after jpeg_read_header, which sets the default, and before jpeg_start_decompress,
  // which uses it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  // The size limit also keeps y * stride below within int: at most 16383 * 65536 = 1073676288.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || info.output_components != 3) {
    std::snprintf(errorOut, errorSize, "unsupported size or colour layout");
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // Out of memory: the surface has no pixels to write.
    std::snprintf(errorOut, errorSize, "%s", cairo_status_to_string(cairo_surface_status(surface)));
    cairo_surface_destroy(surface);
    surface = nullptr;
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The row comes from libjpeg's own pool, so jpeg_destroy_decompress frees it on the error path
  // too.
  JSAMPLE* row = static_cast<JSAMPLE*>((*info.mem->alloc_sarray)(
      reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, static_cast<JDIMENSION>(w * 3), 1)[0]);
  while (info.output_scanline < info.output_height) {
    // Read before jpeg_read_scanlines, which advances output_scanline.
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&info, rows, 1);
    auto* out = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      // Red 0x12, green 0x34 and blue 0x56 become 0xff123456, the native-endian layout of Cairo's
      // RGB24.
      out[x] = 0xff000000u | (static_cast<std::uint32_t>(row[3 * x]) << 16) |
               (static_cast<std::uint32_t>(row[3 * x + 1]) << 8) | row[3 * x + 2];
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Cairo must be told that its pixels were written directly.
  cairo_surface_mark_dirty(surface);
  return surface;
}

cairo_surface_t* decodePng(const std::string& path, std::string& error) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

Picture pictureOf(std::shared_ptr<const Bitmap> bmp) {
  // Read first, since the next line moves bmp away.
  const int w = bmp->width(), h = bmp->height();
  return Picture{std::move(bmp), w, h};
}

}  // namespace

ImageCache::ImageCache() = default;
ImageCache::~ImageCache() = default;

// Pictures already handed out keep their bitmap; only the next load() reads the file again.
void ImageCache::forget(const std::string& path) {
  cache_.erase(path);
}

Picture ImageCache::load(const std::string& path) {
  if (auto it = cache_.find(path); it != cache_.end()) return pictureOf(it->second);
  auto bmp = std::make_shared<Bitmap>();
  std::string error;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes;
  if (!in) {
    error = "cannot open file";
  } else {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  cairo_surface_t* surface = nullptr;
  if (error.empty()) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
      surface = decodePng(path, error);
    } else if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
      char message[JMSG_LENGTH_MAX] = {0};
      surface = decodeJpeg(bytes.data(), static_cast<unsigned long>(bytes.size()), message,
                           sizeof message);
      if (!surface) error = message[0] ? message : "corrupt JPEG";
    } else {
      error = "not a PNG or JPEG file";
    }
  }
  if (surface) {
    // From here Impl owns the surface and destroys it with the bitmap.
    bmp->impl_ = std::make_unique<Bitmap::Impl>();
    bmp->impl_->surface = surface;
    bmp->width_ = cairo_image_surface_get_width(surface);
    bmp->height_ = cairo_image_surface_get_height(surface);
    cache_.emplace(path, bmp);
  } else {
    // Failures are not kept: the file may be written later (a download).
    std::cerr << "engine: cannot load image " << path << ": " << error << '\n';
  }
  return pictureOf(std::move(bmp));
}

}  // namespace engine
