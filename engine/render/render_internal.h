#pragma once

// Internal to engine/render: Cairo and Pango types. Never included by public headers.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <unordered_map>

#include "engine/render/image_cache.h"
#include "engine/render/text_engine.h"

namespace engine {

struct Bitmap::Impl {
  cairo_surface_t* surface = nullptr;
  ~Impl() {
    if (surface) cairo_surface_destroy(surface);
  }
};

struct TextEngine::Impl {
  struct Entry {
    PangoLayout* layout = nullptr;
    TextMetrics metrics;
  };

  Impl();
  ~Impl();
  // The cached layout of text in style, made on first use.
  const Entry& layout(const std::string& text, const TextStyle& style);
  void clear();

  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  std::unordered_map<std::string, Entry> cache;
};

}  // namespace engine
