/*
 * Turns picture files into bitmaps and, for a JPEG, into pixels at the scale a drawing needs. load
 * tells the format from a file's first bytes, decodes a PNG at once, but reads just the header of
 * a JPEG and keeps its bytes. bitmapPixels later picks a decoding scale; the pixels are then made
 * and installed within that call, or asked for through the caller's request and installed
 * afterwards. Bitmap::Impl is the state these steps share: it owns one surface reference, the
 * scale of its pixels and the mark of a failed decode.
 */
#include "engine/backends/cairo/image_cache.h"

#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "engine/backends/cairo/render_internal.h"

namespace engine {

// Defined here, where Bitmap::Impl is complete, because destroying impl_ needs its destructor.
Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;

void Bitmap::reset(int width, int height, std::unique_ptr<Impl> impl) {
  width_ = width;
  height_ = height;
  impl_ = std::move(impl);
}

namespace {

// mgr must stay the first member: libjpeg holds a pointer to it alone, and onJpegError casts that
// pointer back to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, err->message);
  // libjpeg requires error_exit not to return. The jump lands in the setjmp of the function that
  // owns err, which must still be running.
  std::longjmp(err->jump, 1);
}

// Warnings, such as for image data cut short, are dropped and libjpeg goes on decoding, so they do
// not fail the picture.
void silentJpegMessage(j_common_ptr) {}

// A JPEG drawn larger than any quick decoding scale gives is decoded at most this much smaller.
constexpr double kMaxJpegUpscale = 1.25;

// Cairo's RGB24 layout as libjpeg-turbo writes it: one 32-bit word per pixel, 0xXXRRGGBB.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr J_COLOR_SPACE kSurfaceColours = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE kSurfaceColours = JCS_EXT_XRGB;
#endif

// Reads a JPEG's header: its size, and whether it can decode into a surface. No C++ object
// with a destructor lives between setjmp and the calls that may jump.
bool readJpegHeader(const unsigned char* bytes, unsigned long size, int& width, int& height,
                    char* errorOut, std::size_t errorSize) {
  jpeg_decompress_struct info;
  JpegError err;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = silentJpegMessage;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    std::snprintf(errorOut, errorSize, "%s", err.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, size);
  jpeg_read_header(&info, TRUE);
  width = static_cast<int>(info.image_width);
  height = static_cast<int>(info.image_height);
  // libjpeg converts these to RGB but not CMYK or YCCK, so such a file is refused while loading
  // instead of at its first draw.
  const bool colours = info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_RGB ||
                       info.jpeg_color_space == JCS_YCbCr;
  jpeg_destroy_decompress(&info);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !colours) {
    std::snprintf(errorOut, errorSize, "unsupported size or colour layout");
    return false;
  }
  return true;
}

// Decodes a JPEG held in memory at eighths / 8 of its size into an RGB24 surface, straight
// into the surface's rows. No C++ object with a destructor lives between setjmp and the calls
// that may jump.
cairo_surface_t* decodeJpeg(const unsigned char* bytes, unsigned long size, int eighths,
                            char* errorOut, std::size_t errorSize) {
  jpeg_decompress_struct info;
  JpegError err;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = silentJpegMessage;
  err.message[0] = 0;
  // Assigned after setjmp and read after a jump: without volatile its value there would be
  // indeterminate, and the handler could not free it.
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
  info.out_color_space = kSurfaceColours;
  // libjpeg rounds the scaled size up: a width of 1001 at 1 eighth gives 126.
  info.scale_num = static_cast<unsigned int>(eighths);
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  // Rows are written straight into the surface, so a pixel must take exactly the 4 bytes that
  // RGB24 gives it.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || info.output_components != 4) {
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
  // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew each turn;
  // with a stride of 4000, row 3 starts at byte 12000.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {data + static_cast<std::ptrdiff_t>(info.output_scanline) * stride};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Cairo must be told of pixels written without its drawing calls.
  cairo_surface_mark_dirty(surface);
  return surface;
}

cairo_surface_t* decodePng(const std::string& path, std::string& error) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports failure through an error surface, not a null pointer, so the status is what
  // tells.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

Picture pictureOf(std::shared_ptr<const Bitmap> bmp) {
  // The size is read before bmp is moved from, as the move leaves it null.
  const int w = bmp->width(), h = bmp->height();
  return Picture{std::move(bmp), w, h};
}

}  // namespace

cairo_surface_t* decodeJpegPixels(const std::vector<unsigned char>& bytes, int eighths,
                                  std::string& error) {
  // A plain array carries the message out of decodeJpeg, where a std::string could not live across
  // the jump.
  char message[JMSG_LENGTH_MAX] = {0};
  cairo_surface_t* s = decodeJpeg(bytes.data(), static_cast<unsigned long>(bytes.size()), eighths,
                                  message, sizeof message);
  if (!s) error = message[0] ? message : "corrupt JPEG";
  return s;
}

// The surface reference is used up on each path: stored, or destroyed when the pixels held are as
// large. A 2/8 result arriving after a 4/8 one is thus dropped. Replacing pixels frees the old
// surface, so a pointer from bitmapPixels must not be kept across this call.
void installJpegPixels(const Bitmap& bmp, cairo_surface_t* surface, int eighths) {
  Bitmap::Impl* impl = bmp.impl();
  if (!surface) {
    impl->broken = true;
    return;
  }
  if (impl->surface && impl->eighths >= eighths) {
    cairo_surface_destroy(surface);
    return;
  }
  if (impl->surface) cairo_surface_destroy(impl->surface);
  impl->surface = surface;
  impl->eighths = eighths;
}

// The returned surface is borrowed from bmp, so the caller must not destroy it. On null, scaleX
// and scaleY are left as they were.
cairo_surface_t* bitmapPixels(const std::shared_ptr<const Bitmap>& bmp, double needWidth,
                              double needHeight, double& scaleX, double& scaleY,
                              const JpegDecodeRequest* offThread) {
  Bitmap::Impl* impl = bmp->impl();
  if (!impl || bmp->empty() || impl->broken) return nullptr;
  if (impl->jpeg) {
    // The smallest of 1/8, 2/8, 4/8 and 8/8 (the scales libjpeg decodes fastest) whose size,
    // ceil(size * n / 8), is no less than the need less a quarter: the drawn copy is then
    // made from between 0.8 and 1.6 times its size, where bilinear filtering does well.
    int eighths = 8;
    const double wantWidth = needWidth / kMaxJpegUpscale, wantHeight = needHeight / kMaxJpegUpscale;
    // For a 4000 x 3000 picture needed at 1100 x 825, the want is 880 x 660. 4/8 gives 2000 x 1500
    // and 2/8 gives 1000 x 750, both enough; 1/8 gives 500 x 375, too small, so eighths ends at 2.
    // The 1e-6 forgives rounding in the division.
    while (eighths > 1 && std::ceil(bmp->width() * (eighths / 2) / 8.0) >= wantWidth - 1e-6 &&
           std::ceil(bmp->height() * (eighths / 2) / 8.0) >= wantHeight - 1e-6)
      eighths /= 2;
    if (!impl->surface || impl->eighths < eighths) {
      if (offThread) {
        (*offThread)(bmp, eighths);
      } else {
        std::string error;
        cairo_surface_t* s = decodeJpegPixels(*impl->jpeg, eighths, error);
        if (!s) std::cerr << "engine: cannot decode image: " << error << '\n';
        // A null s is installed too: it marks the bitmap broken, so the failure is logged once and
        // not tried again on each draw.
        installJpegPixels(*bmp, s, eighths);
      }
    }
    if (impl->broken || !impl->surface) return nullptr;
  }
  // Taken from the surface itself, not from eighths / 8, because sizes round up and because
  // smaller pixels may stand in while a larger decode is awaited.
  scaleX = cairo_image_surface_get_width(impl->surface) / static_cast<double>(bmp->width());
  scaleY = cairo_image_surface_get_height(impl->surface) / static_cast<double>(bmp->height());
  return impl->surface;
}

ImageCache::ImageCache() = default;
ImageCache::~ImageCache() = default;

// Pictures already given out keep the old bitmap through their shared pointers; the next load
// makes a new one.
void ImageCache::forget(const std::string& path) {
  cache_.erase(path);
}

Picture ImageCache::load(const std::string& path) {
  // Pictures of one path share one bitmap, and so its decoded pixels.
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
  bool jpeg = false;
  int w = 0, h = 0;
  if (error.empty()) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
      // decodePng opens the file again by path; the bytes read above serve a PNG just for the
      // signature test.
      surface = decodePng(path, error);
      if (surface) {
        w = cairo_image_surface_get_width(surface);
        h = cairo_image_surface_get_height(surface);
      }
    } else if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
      char message[JMSG_LENGTH_MAX] = {0};
      jpeg = readJpegHeader(bytes.data(), static_cast<unsigned long>(bytes.size()), w, h, message,
                            sizeof message);
      if (!jpeg) error = message[0] ? message : "corrupt JPEG";
    } else {
      error = "not a PNG or JPEG file";
    }
  }
  if (surface || jpeg) {
    auto pixels = std::make_unique<Bitmap::Impl>();
    pixels->surface = surface;
    // Shared and const, so a worker thread can go on reading the bytes even after the bitmap is
    // gone.
    if (jpeg) pixels->jpeg = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
    bmp->reset(w, h, std::move(pixels));
    cache_.emplace(path, bmp);
  } else {
    // Failures are not kept: the file may be written later (a download).
    std::cerr << "engine: cannot load image " << path << ": " << error << '\n';
  }
  return pictureOf(std::move(bmp));
}

}  // namespace engine
