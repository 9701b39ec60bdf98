#pragma once

#include <memory>
#include <string>

#include "engine/display/geometry.h"
#include "engine/display/text_measurer.h"

namespace engine {

class Bitmap;

// What the tree walk draws through: one implementation per backend (Cairo for the window and
// headless, the browser's 2D canvas for the web). Coordinates are in the current user space,
// which starts as output pixels. As in the browser's canvas, the path is kept across fill()
// and stroke() until beginPath(), and clip() and clipRect() narrow the clip until restore().
// Event thread only.
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void save() = 0;
  virtual void restore() = 0;
  // Post-multiplies the current transform by m (m applies first).
  virtual void transform(const Affine& m) = 0;
  // Narrows the clip to a box of the current user space.
  virtual void clipRect(const Bounds& box) = 0;
  // Narrows the clip to the current path (nonzero winding).
  virtual void clip() = 0;

  virtual void beginPath() = 0;
  virtual void moveTo(double x, double y) = 0;
  virtual void lineTo(double x, double y) = 0;
  virtual void rect(double x, double y, double w, double h) = 0;
  // A circular arc around (cx, cy), clockwise on screen from a0 to a1 radians; it joins the
  // current point with a line when there is one.
  virtual void arc(double cx, double cy, double r, double a0, double a1) = 0;
  virtual void closePath() = 0;

  // Fills the current path. A vertical gradient runs from `gradientTop` to `gradientBottom`
  // (user-space y). Every colour's alpha is multiplied by `alpha`.
  virtual void fill(const Paint& paint, double alpha, double gradientTop = 0,
                    double gradientBottom = 0) = 0;
  virtual void stroke(Color color, double width, double alpha) = 0;
  // Paints the whole clip with one colour, replacing what is there (no blending).
  virtual void clear(Color color) = 0;

  // Draws a text laid out as the backend's text measurer lays it out for style (lines,
  // wrapping and alignment included), its box's top left at (x, y), in `color`.
  virtual void drawText(const std::string& text, const TextStyle& style, Color color, double x,
                        double y, double alpha) = 0;
  // Draws the picture-pixel box src of bmp over the user-space box dst.
  virtual void drawBitmap(const std::shared_ptr<const Bitmap>& bmp, const Bounds& src,
                          const Bounds& dst, double alpha) = 0;
};

// Adds a rounded rectangle [0, w] x [0, h] with corner radius r (clamped to half the shorter
// side; a plain rectangle when 0 or less) to the canvas's path.
void roundedRectPath(Canvas& canvas, double w, double h, double r);

}  // namespace engine
