#pragma once

#include <cstdint>

namespace qinghe::app {

// A colour with channels from 0 to 1.
struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  // The colour written as 0xRRGGBB, with the given opacity.
  static constexpr Rgba hex(std::uint32_t rgb, double alpha = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
  }

  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// A fill that changes from `top` to `bottom`, downwards.
struct VerticalGradient {
  Rgba top;
  Rgba bottom;

  friend constexpr bool operator==(const VerticalGradient&, const VerticalGradient&) = default;
};

}  // namespace qinghe::app
