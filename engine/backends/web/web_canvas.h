#pragma once

#include <memory>
#include <string>

#include "engine/render/canvas.h"

namespace engine {

class WebTextEngine;

// Canvas over the page's <canvas> 2D context: every call goes to the page's glue as one small
// call with numbers (strings as UTF-8 pointers). Texts are drawn a line at a time at the breaks
// the text engine gives, pictures once the browser has decoded them. Event thread only.
class WebCanvas final : public Canvas {
 public:
  explicit WebCanvas(WebTextEngine& text) : text_(text) {}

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
  void drawLines(const std::string& text, const TextStyle& style, Color color, double x, double y);
  WebTextEngine& text_;
};

}  // namespace engine
