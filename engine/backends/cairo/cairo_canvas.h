#pragma once

// Internal to the Cairo backend.

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/canvas.h"

namespace engine {

class ScaledPictures;
class TextEngine;

// A Canvas over a cairo_t: texts laid out by the Pango text engine, pictures drawn from
// ScaledPictures. A picture drawn on an axis-aligned transform is painted from a copy at its
// device size, on whole pixels; under a rotation, a flip or a clip to a path it is painted
// from its pixels, filtered. Event thread only.
class CairoCanvas final : public Canvas {
 public:
  CairoCanvas(cairo_t* cr, TextEngine& text, ScaledPictures& pictures);

  void save() override;
  void restore() override;
  void transform(const Affine& m) override;
  void clipRect(const Bounds& box) override;
  void clip() override;

  void beginPath() override;
  void moveTo(double x, double y) override;
  void lineTo(double x, double y) override;
  void rect(double x, double y, double w, double h) override;
  void arc(double cx, double cy, double r, double a0, double a1) override;
  void closePath() override;

  void fill(const Paint& paint, double alpha, double gradientTop = 0,
            double gradientBottom = 0) override;
  void stroke(Color color, double width, double alpha) override;
  void clear(Color color) override;

  void drawText(const std::string& text, const TextStyle& style, Color color, double x, double y,
                double alpha) override;
  void drawBitmap(const std::shared_ptr<const Bitmap>& bmp, const Bounds& src, const Bounds& dst,
                  double alpha) override;

 private:
  class PathKept;

  cairo_t* cr_;
  TextEngine& text_;
  ScaledPictures& pictures_;
  // Whether a clip to a path is in force, and its value at each save().
  bool pathClip_ = false;
  std::vector<bool> saved_;
  bool pathEmpty_ = true;
  // The last path operation was moveTo, to this point.
  bool afterMove_ = false;
  double moveX_ = 0, moveY_ = 0;
};

}  // namespace engine
