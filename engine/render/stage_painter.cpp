/*
 * Paints one frame by walking the display tree depth first. paintStage() clears the output, clips
 * to the content's box and applies the viewport, then Painter::draw() descends from the root,
 * passing each child its parent's transform and alpha. Transforms are tracked twice: the canvas
 * accumulates each object's local one between save() and restore(), while the product toOutput is
 * used to skip objects outside the output. The two must stay in step, or visible objects would be
 * skipped.
 */
#include "engine/render/stage_painter.h"

#include <algorithm>

#include "engine/display/circle.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/image_sheet.h"
#include "engine/display/line.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/render/bitmap.h"
#include "engine/render/canvas.h"

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The walk of one frame: the canvas, the output's size and the transform from the current
// object's units to output pixels.
class Painter {
 public:
  Painter(Canvas& canvas, int width, int height)
      : canvas_(canvas), width_(width), height_(height) {}

  void draw(const DisplayObject& obj, const Affine& parent, double parentAlpha);

 private:
  // Whether the box [0, w] x [0, h] under `toOutput` lies wholly outside the output, with a
  // margin for strokes and text that reach past the box.
  bool offscreen(const Affine& toOutput, double w, double h) const {
    // All four corners are mapped because a rotation can make any of them the outermost.
    const Point corners[4] = {toOutput.apply({0, 0}), toOutput.apply({w, 0}),
                              toOutput.apply({0, h}), toOutput.apply({w, h})};
    Bounds box;
    for (const Point& p : corners)
      box.include(p);
    // The margin is in output pixels, whatever the scale: on an output 800 wide, a box starting at
    // x = 808 is still drawn, one at 809 is not.
    const double m = 8;
    return box.xMax < -m || box.yMax < -m || box.xMin > width_ + m || box.yMin > height_ + m;
  }

  void drawRect(const Rect& r, double alpha);
  void drawCircle(const Circle& c, double alpha);
  void drawLine(const Line& l, double alpha);
  void drawText(const Text& t, double alpha);

  Canvas& canvas_;
  int width_, height_;
};

void Painter::draw(const DisplayObject& obj, const Affine& parent, double parentAlpha) {
  // Returns before save(), so the pairs stay balanced; past this point the cases leave by break,
  // which still reaches restore().
  if (!obj.shown()) return;
  // Alpha multiplies down the tree: 0.5 inside 0.5 draws at 0.25. Each object is blended by
  // itself, so overlapping children of a translucent group show through one another.
  const double alpha = parentAlpha * obj.alpha();
  const Affine local = obj.localTransform();
  // The local transform applies first, then the parent's, matching what canvas_.transform(local)
  // does to the canvas.
  const Affine toOutput = parent * local;
  canvas_.save();
  canvas_.transform(local);
  using Kind = DisplayObject::Kind;
  switch (obj.kind()) {
    case Kind::Container:
      // The local transform is already in place, so the box is in the container's own units. The
      // clip holds for all descendants until the restore() at the end.
      canvas_.clipRect(static_cast<const Container&>(obj).clipBox());
      [[fallthrough]];
    case Kind::Group: {
      const auto& g = static_cast<const Group&>(obj);
      // Index order is paint order: a later child covers an earlier one. The group itself is not
      // tested against the output, as its children are tested one by one where they have a box.
      for (std::size_t i = 0; i < g.numChildren(); ++i)
        draw(*g.child(i), toOutput, alpha);
      break;
    }
    case Kind::Rect: {
      const auto& r = static_cast<const Rect&>(obj);
      if (!offscreen(toOutput, r.width(), r.height())) drawRect(r, alpha);
      break;
    }
    case Kind::Circle: {
      const auto& c = static_cast<const Circle&>(obj);
      if (!offscreen(toOutput, 2 * c.radius(), 2 * c.radius())) drawCircle(c, alpha);
      break;
    }
    case Kind::Line:
      drawLine(static_cast<const Line&>(obj), alpha);
      break;
    case Kind::Text: {
      const auto& t = static_cast<const Text&>(obj);
      if (!offscreen(toOutput, t.width(), t.height())) drawText(t, alpha);
      break;
    }
    case Kind::Image: {
      const auto& im = static_cast<const Image&>(obj);
      const auto& b = im.bitmap();
      if (!b || b->empty() || im.width() <= 0 || im.height() <= 0) break;
      if (offscreen(toOutput, im.width(), im.height())) break;
      const Bounds whole{0, 0, static_cast<double>(b->width()), static_cast<double>(b->height())};
      canvas_.drawBitmap(b, whole, Bounds{0, 0, im.width(), im.height()}, alpha);
      break;
    }
    case Kind::ImageSheet: {
      const auto& sh = static_cast<const ImageSheet&>(obj);
      const auto& b = sh.bitmap();
      const Bounds fb = sh.frameBox();
      if (!b || b->empty() || fb.width() <= 0 || fb.height() <= 0) break;
      if (offscreen(toOutput, sh.width(), sh.height())) break;
      // The frame's box in the picture is stretched to the sheet's own size, so the two may
      // differ.
      canvas_.drawBitmap(b, fb, Bounds{0, 0, sh.width(), sh.height()}, alpha);
      break;
    }
  }
  canvas_.restore();
}

void Painter::drawRect(const Rect& r, double alpha) {
  // One path serves both fill and stroke, since it is kept until the next beginPath(); the last
  // call empties it for whatever is drawn next.
  canvas_.beginPath();
  roundedRectPath(canvas_, r.width(), r.height(), r.cornerRadius());
  canvas_.fill(r.fill(), alpha, 0, r.height());
  if (r.strokeWidth() > 0) canvas_.stroke(r.strokeColor(), r.strokeWidth(), alpha);
  canvas_.beginPath();
}

void Painter::drawCircle(const Circle& c, double alpha) {
  const double rad = c.radius();
  canvas_.beginPath();
  // Centred at (rad, rad), so the circle's box starts at the object's origin, as the offscreen
  // test in draw() assumes.
  canvas_.arc(rad, rad, rad, 0, 2 * kPi);
  const auto& img = c.fillImage();
  if (img && !img->empty()) {
    // The picture covers the circle's box, centred, keeping its shape.
    const double k = std::max(2 * rad / img->width(), 2 * rad / img->height());
    // A 200 x 100 picture in a circle of radius 50 gets k = max(0.5, 1) = 1: it spans x from -50
    // to 150, and 50 units are cut off on each side.
    const double w = img->width() * k, h = img->height() * k;
    canvas_.save();
    canvas_.clip();
    canvas_.drawBitmap(
        img, Bounds{0, 0, static_cast<double>(img->width()), static_cast<double>(img->height())},
        Bounds{rad - w / 2, rad - h / 2, rad + w / 2, rad + h / 2}, alpha);
    // Drops the circular clip before the stroke, whose outer half it would cut away. The stroke
    // relies on the arc still being the current path here.
    canvas_.restore();
  } else {
    canvas_.fill(c.fill(), alpha);
  }
  if (c.strokeWidth() > 0) canvas_.stroke(c.strokeColor(), c.strokeWidth(), alpha);
  canvas_.beginPath();
}

void Painter::drawLine(const Line& l, double alpha) {
  const auto& pts = l.points();
  if (pts.size() < 2) return;
  canvas_.beginPath();
  canvas_.moveTo(pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i)
    canvas_.lineTo(pts[i].x, pts[i].y);
  canvas_.stroke(l.color(), l.strokeWidth(), alpha);
  canvas_.beginPath();
}

void Painter::drawText(const Text& t, double alpha) {
  const TextStyle& style = t.style();
  // An embossed text has a faint white copy one unit below it.
  if (style.emboss == Emboss::Embossed)
    canvas_.drawText(t.text(), style, Color{1, 1, 1, 0.4}, 0, 1, alpha);
  // Drawn second, so that it covers the white copy where they overlap.
  canvas_.drawText(t.text(), style, style.color, 0, 0, alpha);
}

}  // namespace

// The smaller ratio makes the whole content fit, and the rest is split evenly. Content of 320 x
// 480 on an output of 800 x 960 gets scale min(2.5, 2) = 2, offsetX (800 - 640) / 2 = 80 and
// offsetY 0. Content sizes must be above zero, as they are divisors.
Viewport Viewport::fit(double contentWidth, double contentHeight, int outputWidth,
                       int outputHeight) {
  Viewport v;
  v.scale = std::min(outputWidth / contentWidth, outputHeight / contentHeight);
  v.offsetX = (outputWidth - contentWidth * v.scale) / 2;
  v.offsetY = (outputHeight - contentHeight * v.scale) / 2;
  return v;
}

void roundedRectPath(Canvas& canvas, double w, double h, double r) {
  // With w = 100, h = 40 and r = 30 the radius becomes 20, giving half-circle ends.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    canvas.rect(0, 0, w, h);
    return;
  }
  // Goes clockwise from the right end of the top edge. Each arc() joins the previous point with a
  // line, which draws the right, bottom and left edges; closePath() adds the top one.
  canvas.moveTo(w - r, 0);
  canvas.arc(w - r, r, r, -kPi / 2, 0);
  canvas.arc(w - r, h - r, r, 0, kPi / 2);
  canvas.arc(r, h - r, r, kPi / 2, kPi);
  canvas.arc(r, r, r, kPi, 3 * kPi / 2);
  canvas.closePath();
}

void paintStage(Stage& stage, Canvas& canvas, const Viewport& viewport, int outputWidth,
                int outputHeight, Color background) {
  stage.collect();
  const double s = viewport.scale;
  const double cw = stage.contentWidth() * s, ch = stage.contentHeight() * s;
  canvas.save();
  // The bars, when the content does not fill the output: painting them is a pass over it all.
  if (viewport.offsetX > 0 || viewport.offsetY > 0 || cw < outputWidth || ch < outputHeight)
    canvas.clear(Color{0, 0, 0, 1});
  // Set before the viewport's transform, so the box is in output pixels. clear() paints the whole
  // clip, so without this the background would cover the bars.
  canvas.clipRect(
      Bounds{viewport.offsetX, viewport.offsetY, viewport.offsetX + cw, viewport.offsetY + ch});
  canvas.clear(stage.background().value_or(background));
  const Affine toOutput{s, 0, 0, s, viewport.offsetX, viewport.offsetY};
  canvas.transform(toOutput);
  Painter(canvas, outputWidth, outputHeight).draw(stage.root(), toOutput, 1);
  canvas.restore();
}

}  // namespace engine
