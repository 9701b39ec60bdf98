#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qinghe::gen_images {

// PNG bytes of an image surface. Cairo's writer stores no time or text chunks, so equal
// pixels give equal bytes.
std::optional<std::vector<std::uint8_t>> encode_png(cairo_surface_t* surface);

// Baseline JPEG bytes (quality 92, no metadata) of an ARGB32 or RGB24 surface; transparent
// parts are laid over white.
std::optional<std::vector<std::uint8_t>> encode_jpeg(cairo_surface_t* surface);

}  // namespace qinghe::gen_images
