#pragma once

#include "app/colour.h"
#include "engine/display/geometry.h"

namespace qinghe::screens {

// An app colour as the engine draws it.
constexpr engine::Color toColor(app::Rgba c) {
  return engine::Color{c.r, c.g, c.b, c.a};
}

}  // namespace qinghe::screens
