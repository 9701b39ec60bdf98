#pragma once

// Internal to the Cairo backend: Cairo and Pango types. Never included by public headers.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/backends/cairo/image_cache.h"
#include "engine/backends/cairo/text_engine.h"
#include "engine/render/bitmap.h"
#include "engine/render/line_breaker.h"

namespace engine {

struct Bitmap::Impl {
  // The pixels: a PNG's at its own size; a JPEG's decoded at eighths / 8 of its size, made
  // when first drawn (null until then) and made again larger when drawn larger.
  cairo_surface_t* surface = nullptr;
  int eighths = 8;
  // A JPEG's file bytes, kept to decode from (on any thread: they never change).
  std::shared_ptr<const std::vector<unsigned char>> jpeg;
  // The JPEG's header read but its data did not decode; it draws nothing.
  bool broken = false;
  ~Impl() {
    if (surface) cairo_surface_destroy(surface);
  }
};

// Asks for bmp's JPEG to be decoded at eighths / 8 of its size off the event thread; the
// pixels come back through installJpegPixels.
using JpegDecodeRequest = std::function<void(const std::shared_ptr<const Bitmap>&, int eighths)>;

// Pixels of bmp covering at least needWidth x needHeight picture pixels' worth of the whole
// picture, decoding a JPEG at a scale that does or nearly does (a quarter less at most); null
// when it does not decode. scaleX and scaleY receive surface pixels per picture pixel. With
// offThread, a JPEG not yet decoded that large is asked for there and the pixels at hand, if
// any, are given meanwhile.
cairo_surface_t* bitmapPixels(const std::shared_ptr<const Bitmap>& bmp, double needWidth,
                              double needHeight, double& scaleX, double& scaleY,
                              const JpegDecodeRequest* offThread = nullptr);
// Decodes JPEG bytes at eighths / 8 of their size; null (and error set) when they do not
// decode. Any thread.
cairo_surface_t* decodeJpegPixels(const std::vector<unsigned char>& bytes, int eighths,
                                  std::string& error);
// Gives bmp the pixels of a decode at eighths (taking over the surface's reference) unless it
// has larger ones; a null surface marks it broken. Event thread.
void installJpegPixels(const Bitmap& bmp, cairo_surface_t* surface, int eighths);

struct TextEngine::Impl : RunMeasurer {
  struct Entry {
    PangoLayout* layout = nullptr;
    TextMetrics metrics;
  };

  Impl();
  ~Impl() override;
  // The cached layout of text in style, made on first use; a wrapped text is broken into lines
  // by breakLines.
  const Entry& layout(const std::string& text, const TextStyle& style);
  void clear();
  // The advance of run on one line, for breakLines.
  double advance(const std::string& run, const TextStyle& style) override;

  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  std::unordered_map<std::string, Entry> cache;
  // Measures runs; its font is that of runStyle.
  PangoLayout* runLayout = nullptr;
  TextStyle runStyle;
};

}  // namespace engine
