#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "tools/gen_images/image_list.h"

namespace qinghe::gen_images {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// What drawing an asset gave: the picture, or why there is none.
struct Drawing {
  SurfacePtr surface;
  std::string error;  // set when surface is null
};

// Draws one asset at its listed size into an ARGB32 surface. Glyphs come from the
// "Material Icons" font by ligature name; a name the font does not turn into exactly one
// of its own glyphs is an error, so a typo never yields a picture of letters.
Drawing draw_image(const ImageSpec& spec);

}  // namespace qinghe::gen_images
