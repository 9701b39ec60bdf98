/*
 * Draws small decorative pictures with cairo, encodes them with libjpeg and stores them as the
 * demo's activity images. renderJpeg paints a gradient, pale leaves and a bowl on a 32-bit
 * surface, repacks the pixels as RGB bytes and passes them to encodeRgb. The drawing depends on
 * nothing but size and seed, so a repeated run gives the same picture. writeDemoImages derives
 * each seed from the activity's position in the list and replaces files by renaming.
 */
#include "server/demo/demo_pictures.h"

#include <cairo.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "server/demo/demo_data.h"

namespace qinghe::server::demo {
namespace {

struct Colour {
  double r, g, b;
};

// Greens and earth tones that suit a vegetarian app.
constexpr std::array<std::pair<Colour, Colour>, 6> kPalettes = {{
    {{0.36, 0.62, 0.30}, {0.13, 0.38, 0.20}},
    {{0.85, 0.62, 0.25}, {0.55, 0.33, 0.12}},
    {{0.30, 0.55, 0.60}, {0.12, 0.30, 0.38}},
    {{0.62, 0.72, 0.28}, {0.35, 0.45, 0.12}},
    {{0.78, 0.42, 0.35}, {0.48, 0.20, 0.18}},
    {{0.50, 0.45, 0.70}, {0.27, 0.22, 0.45}},
}};

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A bowl with a sprout, centred, as tall as a third of the picture.
void drawBowl(cairo_t* cr, double width, double height) {
  // All measures scale with the height, and width only centres the bowl. At 640x400, cy is 232 and
  // r is 88, so the rim runs about 114 pixels to each side of x = 320.
  const double cx = width / 2;
  const double cy = height * 0.58;
  const double r = height * 0.22;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
  cairo_move_to(cr, cx - r * 1.3, cy);
  cairo_line_to(cr, cx + r * 1.3, cy);
  // Cairo's y axis points down, so the arc from 0 to pi is the lower half of the circle, below the
  // rim.
  cairo_arc(cr, cx, cy, r * 1.3, 0, 3.141592653589793);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_rectangle(cr, cx - r * 0.5, cy + r * 1.25, r, r * 0.18);
  cairo_fill(cr);
  // Two leaves of the sprout above the rim.
  for (const double side : {-1.0, 1.0}) {
    cairo_save(cr);
    cairo_translate(cr, cx + side * r * 0.35, cy - r * 0.55);
    cairo_rotate(cr, side * -0.6);
    cairo_scale(cr, 1.0, 0.45);
    cairo_arc(cr, 0, 0, r * 0.45, 0, 6.283185307179586);
    // The path keeps its transformed points after the restore, so the fill still gets a tilted
    // ellipse while the next leaf starts from clean coordinates.
    cairo_restore(cr);
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, r * 0.08);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx, cy - r * 0.45);
  cairo_stroke(cr);
}

// manager must stay the first member: libjpeg hands back only a pointer to it, which onJpegError
// casts to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. The
// jump goes back to the setjmp in encodeRgb, which then sees 1.
[[noreturn]] void onJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Encodes rows of packed RGB; returns false on an encoder error. Holds no C++ objects, so the
// error jump skips no destructor.
bool encodeRgb(const unsigned char* rgb, int width, int height, unsigned char** out,
               unsigned long* outSize) {
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = onJpegError;
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // With *out null, libjpeg allocates the buffer with malloc and enlarges it as needed; the final
  // pointer and size are stored by jpeg_finish_compress.
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // next_scanline is advanced by the library as it accepts rows, which is what ends the loop.
    // The cast only satisfies the non-const row type; the pixels are read, not changed.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) *
                                                  static_cast<std::size_t>(width) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::string renderJpeg(int width, int height, std::uint32_t seed) {
  // The upper limit also bounds the memory: 4096 x 4096 x 3 is about 50 MB for the RGB copy.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    throw std::runtime_error("picture size out of range");
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                  cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot create a picture surface");
  }
  Context cr(cairo_create(surface.get()), cairo_destroy);
  // The seed wraps around the palettes, so seed 7 picks index 1.
  const auto& [top, bottom] = kPalettes[seed % kPalettes.size()];
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width * 0.3, height);
  cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr.get(), gradient);
  cairo_paint(cr.get());
  // The context holds its own reference to the pattern, so this gives up only the local one.
  cairo_pattern_destroy(gradient);

  // A few soft leaves, placed by the seed.
  std::uint32_t state = seed * 2654435761u + 1;
  for (int i = 0; i < 5; ++i) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on every
    // platform. The shift by 8 below drops the low bits, which repeat quickly in a generator of
    // this kind.
    state = state * 1664525u + 1013904223u;
    const double cx = (state >> 8) % 1000 / 1000.0 * width;
    state = state * 1664525u + 1013904223u;
    const double cy = (state >> 8) % 1000 / 1000.0 * height;
    // The radius grows with each leaf: at height 400 it is 60, 80, 100, 120 and 140 pixels.
    const double r = height * (0.15 + i * 0.05);
    cairo_save(cr.get());
    cairo_translate(cr.get(), cx, cy);
    cairo_scale(cr.get(), 1.0, 0.55);
    cairo_arc(cr.get(), 0, 0, r, 0, 6.283185307179586);
    cairo_restore(cr.get());
    cairo_set_source_rgba(cr.get(), 1, 1, 1, 0.08);
    cairo_fill(cr.get());
  }

  drawBowl(cr.get(), width, height);
  // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
  cairo_surface_flush(surface.get());

  const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by stride, which cairo may make larger than width * 4.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      // RGB24 stores a pixel as a native-endian 32-bit value with red in bits 16 to 23 and the top
      // byte unused, so shifts give the right channels on either byte order.
      const std::uint32_t p = row[x];
      unsigned char* o = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      o[0] = static_cast<unsigned char>(p >> 16);
      o[1] = static_cast<unsigned char>(p >> 8);
      o[2] = static_cast<unsigned char>(p);
    }
  }
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = encodeRgb(rgb.data(), width, height, &out, &outSize);
  std::string bytes;
  if (ok && out != nullptr) bytes.assign(reinterpret_cast<const char*>(out), outSize);
  std::free(out);
  if (!ok || bytes.empty()) throw std::runtime_error("cannot encode a JPEG picture");
  return bytes;
}

void writeDemoImages(const std::filesystem::path& imagesDir, const DemoData& data,
                     ExistingImages existing) {
  std::error_code ec;
  std::filesystem::create_directories(imagesDir, ec);
  if (ec) throw std::runtime_error("cannot create " + imagesDir.string() + ": " + ec.message());
  std::uint32_t seed = 0;
  for (const Activity& activity : data.activities) {
    // The seed advances for skipped activities too, so changing pictureOnServer or keeping one
    // file does not alter the pictures of the others.
    const std::uint32_t pictureSeed = seed++;
    if (!activity.pictureOnServer) continue;
    const std::filesystem::path file = imagesDir / activity.image;
    // If the check itself fails, exists returns false and the picture is written again.
    if (existing == ExistingImages::Keep && std::filesystem::exists(file, ec)) continue;
    const std::string bytes = renderJpeg(640, 400, pictureSeed);
    // The side file lies in the same directory, so the rename stays within one file system.
    const std::filesystem::path aside = file.string() + ".part";
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, because buffered bytes may fail to reach the disk only then.
    if (!out) throw std::runtime_error("cannot write " + aside.string());
    std::filesystem::rename(aside, file, ec);
    if (ec) {
      // Passing ec keeps a failed removal from throwing in place of the error below.
      std::filesystem::remove(aside, ec);
      throw std::runtime_error("cannot write " + file.string());
    }
  }
}

}  // namespace qinghe::server::demo
