#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

// A colour with straight (not premultiplied) alpha, each channel in [0, 1].
struct Color {
  double r = 0, g = 0, b = 0, a = 1;

  // From 8-bit channels.
  static constexpr Color rgb(int r8, int g8, int b8, double alpha = 1) {
    return Color{r8 / 255.0, g8 / 255.0, b8 / 255.0, alpha};
  }
  // From 0xRRGGBB.
  static constexpr Color hex(std::uint32_t rgb24, double alpha = 1) {
    return rgb(static_cast<int>((rgb24 >> 16) & 0xff), static_cast<int>((rgb24 >> 8) & 0xff),
               static_cast<int>(rgb24 & 0xff), alpha);
  }
  constexpr Color withAlpha(double alpha) const { return Color{r, g, b, alpha}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A fill: one colour, or a vertical two-stop gradient from `color` at the top to
// `bottom` at the bottom of the shape.
struct Paint {
  enum class Kind { Solid, VerticalGradient };
  Kind kind = Kind::Solid;
  Color color;
  Color bottom;

  constexpr Paint() = default;
  constexpr Paint(Color c) : color(c), bottom(c) {}  // NOLINT: a colour is a paint
  static constexpr Paint gradient(Color top, Color bottomColor) {
    Paint p(top);
    p.kind = Kind::VerticalGradient;
    p.bottom = bottomColor;
    return p;
  }
  friend constexpr bool operator==(const Paint&, const Paint&) = default;
};

struct Point {
  double x = 0, y = 0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0, height = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// An axis-aligned box in content units. Empty when xMax < xMin.
struct Bounds {
  double xMin = 0, yMin = 0, xMax = -1, yMax = -1;

  bool empty() const { return xMax < xMin || yMax < yMin; }
  double width() const { return empty() ? 0 : xMax - xMin; }
  double height() const { return empty() ? 0 : yMax - yMin; }
  bool contains(double x, double y) const {
    return !empty() && x >= xMin && x <= xMax && y >= yMin && y <= yMax;
  }
  void include(Point p) {
    if (empty()) {
      xMin = xMax = p.x;
      yMin = yMax = p.y;
      return;
    }
    xMin = std::min(xMin, p.x);
    xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y);
    yMax = std::max(yMax, p.y);
  }
  void include(const Bounds& b) {
    if (b.empty()) return;
    include(Point{b.xMin, b.yMin});
    include(Point{b.xMax, b.yMax});
  }
};

// A 2D affine map: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine translate(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }
  static Affine scale(double sx, double sy) { return Affine{sx, 0, 0, sy, 0, 0}; }
  // Clockwise on screen (y grows downwards), in degrees.
  static Affine rotate(double degrees) {
    const double r = degrees * 3.14159265358979323846 / 180.0;
    const double cs = std::cos(r), sn = std::sin(r);
    return Affine{cs, sn, -sn, cs, 0, 0};
  }
  // (this * o)(p) == this(o(p)).
  Affine operator*(const Affine& o) const {
    return Affine{a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                  b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  double determinant() const { return a * d - b * c; }
  // The identity when the map is singular (a scale of 0).
  Affine inverse() const {
    const double det = determinant();
    if (det == 0) return Affine{};
    return Affine{
        d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
};

}  // namespace engine
