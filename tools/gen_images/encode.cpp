/*
 * Turns a cairo image surface into PNG or JPEG bytes held in memory. PNG goes through cairo's
 * stream writer, which hands its output piece by piece to a callback that appends to a vector.
 * JPEG first unpacks the pixels to RGB over white, then feeds the rows to libjpeg, whose errors
 * come back as a false result by way of setjmp and longjmp. Both encoders report failure as an
 * empty optional.
 */
#include "tools/gen_images/encode.h"

// libjpeg's header needs the stdio types declared first.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace qinghe::gen_images {
namespace {

constexpr int kJpegQuality = 92;

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct JpegError {
  // Must stay the first member: on_jpeg_error gets a pointer to this manager and casts it to the
  // whole JpegError to reach the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Compresses rows of RGB; only trivially destructible locals live here, because a libjpeg
// error returns by longjmp.
bool compress_rgb(const unsigned char* rgb, int width, int height, unsigned char** buffer,
                  unsigned long* size) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  // libjpeg's default handler ends the process; this one lands in the setjmp branch below instead,
  // so the buffer must be armed before any call that can fail.
  error.manager.error_exit = on_jpeg_error;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb + std::size_t{info.next_scanline} * 3 * width);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png(cairo_surface_t* surface) {
  std::vector<std::uint8_t> bytes;
  if (cairo_surface_write_to_png_stream(surface, append_bytes, &bytes) != CAIRO_STATUS_SUCCESS) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(cairo_surface_t* surface) {
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
  // Cairo may hold pending drawing, so it must be flushed before the pixels are read directly.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> rgb(std::size_t{3} * width * height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      // Native-endian premultiplied 0xAARRGGBB; any transparency is laid over white.
      const std::uint32_t pixel = row[x];
      // Premultiplied channels already carry their alpha, so adding 255 - alpha completes the
      // blend and cannot pass 255: half-transparent red 0x80800000 gets white = 127 and becomes
      // 255, 127, 127. RGB24 leaves its top byte undefined, hence the 0.
      const unsigned white = format == CAIRO_FORMAT_ARGB32 ? 255 - (pixel >> 24) : 0;
      unsigned char* out = &rgb[(std::size_t(y) * width + x) * 3];
      out[0] = static_cast<unsigned char>(((pixel >> 16) & 0xFF) + white);
      out[1] = static_cast<unsigned char>(((pixel >> 8) & 0xFF) + white);
      out[2] = static_cast<unsigned char>((pixel & 0xFF) + white);
    }
  }
  // Null and zero make jpeg_mem_dest allocate the output with malloc, which is why it is released
  // with free after the copy.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = compress_rgb(rgb.data(), width, height, &buffer, &size);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (ok) bytes.emplace(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

}  // namespace qinghe::gen_images
