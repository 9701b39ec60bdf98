#pragma once

#include "engine/display/geometry.h"

namespace qinghe::app {

// A colour with channels from 0 to 1, as the engine draws it.
using Rgba = engine::Color;

// A fill that changes from `top` to `bottom`, downwards.
struct VerticalGradient {
  Rgba top;
  Rgba bottom;

  friend constexpr bool operator==(const VerticalGradient&, const VerticalGradient&) = default;
};

}  // namespace qinghe::app
