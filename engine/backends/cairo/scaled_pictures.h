#pragma once

// Internal to the Cairo backend.

#include <cairo.h>

#include <cstddef>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "engine/backends/cairo/render_internal.h"
#include "engine/core/lifetime.h"
#include "engine/display/geometry.h"

namespace engine {

class JpegDecoder;
class Stage;

// The pixels a renderer draws pictures from: copies of pictures scaled once to the device size
// they are drawn at (repainting one is a copy), and JPEG pixels decoded on the event thread or,
// when asked, on a worker thread whose results come back through the stage's event loop and
// mark the stage dirty. Event thread only.
class ScaledPictures {
 public:
  explicit ScaledPictures(Stage& stage);
  ~ScaledPictures();
  ScaledPictures(const ScaledPictures&) = delete;
  ScaledPictures& operator=(const ScaledPictures&) = delete;

  // The picture-pixel box src of bmp scaled to tw x th pixels; null while (or when) its pixels
  // are not at hand.
  cairo_surface_t* copy(const std::shared_ptr<const Bitmap>& bmp, Bounds src, int tw, int th);
  // bmp's pixels at its own size or the nearest decoded (see bitmapPixels); null when none.
  cairo_surface_t* pixels(const std::shared_ptr<const Bitmap>& bmp, double& scaleX, double& scaleY);
  // Drops the copies of pictures nothing else holds: no Image or cache can draw them again.
  void dropUnheld();

  void setDecodeOffThread(bool on);
  void finishDecodes();
  std::size_t offThreadDecodes() const;
  std::size_t bytes() const { return bytes_; }

  // Past this many copies, or this many bytes of them, the copies are made again.
  static constexpr std::size_t kMaxCopies = 512;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

 private:
  // The last int is the scale the picture's pixels were decoded at.
  using Key = std::tuple<const Bitmap*, int, int, int, int, int, int, int>;
  struct Copy {
    std::shared_ptr<const Bitmap> source;  // keeps the key's address from being reused
    cairo_surface_t* surface = nullptr;
  };

  const JpegDecodeRequest* offThread() const { return decoder_ ? &requestDecode_ : nullptr; }
  // A decode came back: drop the copies made from the smaller pixels and draw again.
  void decoded(const std::shared_ptr<const Bitmap>& bmp, cairo_surface_t* pixels, int eighths);
  void erase(std::map<Key, Copy>::iterator& it);
  void clear();

  Stage& stage_;
  std::map<Key, Copy> copies_;
  std::size_t bytes_ = 0;
  // Off-thread decoding, when asked for; the lifetime drops results that come after the end.
  Lifetime lifetime_;
  std::unique_ptr<JpegDecoder> decoder_;
  JpegDecodeRequest requestDecode_;
  // Decodes asked for and not back yet: the largest scale asked for of each picture.
  std::map<const Bitmap*, std::pair<std::weak_ptr<const Bitmap>, int>> pending_;
};

// Paints surface s scaled by (sx, sy), its pixel (ox, oy) at the user-space origin, its edge
// pixels repeated past its edges, with a filter fit for the scale.
void paintPicture(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double ox, double oy,
                  double alpha);

}  // namespace engine
