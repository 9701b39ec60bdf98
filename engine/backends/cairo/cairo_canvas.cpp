/*
 * Draws shapes, text and pictures through one Cairo context. Cairo holds a single current path,
 * and filling, stroking and path clipping leave it in place here, so one path can serve several
 * calls. Text, pictures and rectangular clips need that path for themselves and set the caller's
 * aside with PathKept. Flags beside the context record whether the path is empty, whether it ends
 * in a move, and whether a path clip is in force; arc and drawBitmap choose their way of drawing
 * by them.
 */
#include "engine/backends/cairo/cairo_canvas.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "engine/backends/cairo/render_internal.h"
#include "engine/backends/cairo/scaled_pictures.h"

namespace engine {

// Keeps the canvas's path across drawing that needs Cairo's path for itself. Made before, and
// ended after, any change of the transform around that drawing.
class CairoCanvas::PathKept {
 public:
  // cairo_save does not cover the path, hence this copy. It holds user-space coordinates that are
  // read back through the transform in force at the end, so a transform left changed would shift
  // the path. Null stands for an empty path.
  explicit PathKept(const CairoCanvas& canvas)
      : cr_(canvas.cr_), path_(canvas.pathEmpty_ ? nullptr : cairo_copy_path(canvas.cr_)) {}
  ~PathKept() {
    // Drops whatever the drawing in between left, or it would join the caller's path.
    cairo_new_path(cr_);
    if (path_) {
      cairo_append_path(cr_, path_);
      cairo_path_destroy(path_);
    }
  }
  PathKept(const PathKept&) = delete;
  PathKept& operator=(const PathKept&) = delete;

 private:
  cairo_t* cr_;
  cairo_path_t* path_;
};

namespace {

void setSource(cairo_t* cr, Color c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

}  // namespace

CairoCanvas::CairoCanvas(cairo_t* cr, TextEngine& text, ScaledPictures& pictures)
    : cr_(cr), text_(text), pictures_(pictures) {}

void CairoCanvas::save() {
  cairo_save(cr_);
  // Cairo saves its own clip but knows nothing of this flag, so the flag is stacked in step with
  // it.
  saved_.push_back(pathClip_);
}

void CairoCanvas::restore() {
  // An unmatched restore is ignored; passed on, it would put the Cairo context into an error state
  // that stops later drawing.
  if (saved_.empty()) return;
  cairo_restore(cr_);
  pathClip_ = saved_.back();
  saved_.pop_back();
}

void CairoCanvas::transform(const Affine& m) {
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
  cairo_transform(cr_, &cm);
}

void CairoCanvas::clipRect(const Bounds& box) {
  PathKept kept(*this);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, box.xMin, box.yMin, box.width(), box.height());
  cairo_clip(cr_);
}

// The path is kept so that it can still be filled or stroked, and so that drawBitmap can measure
// it. The flag holds until the matching restore.
void CairoCanvas::clip() {
  cairo_clip_preserve(cr_);
  pathClip_ = true;
}

void CairoCanvas::beginPath() {
  cairo_new_path(cr_);
  pathEmpty_ = true;
  afterMove_ = false;
}

void CairoCanvas::moveTo(double x, double y) {
  cairo_move_to(cr_, x, y);
  pathEmpty_ = false;
  afterMove_ = true;
  moveX_ = x;
  moveY_ = y;
}

void CairoCanvas::lineTo(double x, double y) {
  cairo_line_to(cr_, x, y);
  pathEmpty_ = false;
  afterMove_ = false;
}

void CairoCanvas::rect(double x, double y, double w, double h) {
  cairo_rectangle(cr_, x, y, w, h);
  pathEmpty_ = false;
  afterMove_ = false;
}

void CairoCanvas::arc(double cx, double cy, double r, double a0, double a1) {
  // An arc from the point just moved to starts its subpath itself, with no line of no length.
  if (afterMove_ && std::abs(cx + r * std::cos(a0) - moveX_) < 1e-9 &&
      std::abs(cy + r * std::sin(a0) - moveY_) < 1e-9)
    cairo_new_sub_path(cr_);
  cairo_arc(cr_, cx, cy, r, a0, a1);
  pathEmpty_ = false;
  afterMove_ = false;
}

void CairoCanvas::closePath() {
  cairo_close_path(cr_);
  afterMove_ = false;
}

void CairoCanvas::fill(const Paint& paint, double alpha, double gradientTop,
                       double gradientBottom) {
  if (paint.kind == Paint::Kind::VerticalGradient) {
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, gradientTop, 0, gradientBottom);
    cairo_pattern_add_color_stop_rgba(pat, 0, paint.color.r, paint.color.g, paint.color.b,
                                      paint.color.a * alpha);
    cairo_pattern_add_color_stop_rgba(pat, 1, paint.bottom.r, paint.bottom.g, paint.bottom.b,
                                      paint.bottom.a * alpha);
    cairo_set_source(cr_, pat);
    // The context holds its own reference to the pattern, so this gives up only the local one.
    cairo_pattern_destroy(pat);
  } else {
    setSource(cr_, paint.color, alpha);
  }
  cairo_fill_preserve(cr_);
}

void CairoCanvas::stroke(Color color, double width, double alpha) {
  setSource(cr_, color, alpha);
  cairo_set_line_width(cr_, width);
  cairo_stroke_preserve(cr_);
}

void CairoCanvas::clear(Color color) {
  cairo_save(cr_);
  // SOURCE replaces what is there instead of blending over it, so a translucent colour also
  // clears. The save and restore keep the operator from later drawing.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  setSource(cr_, color, 1);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::drawText(const std::string& text, const TextStyle& style, Color color, double x,
                           double y, double alpha) {
  const auto& e = text_.impl().layout(text, style);
  PathKept kept(*this);
  cairo_new_path(cr_);
  // Pango puts the layout's top left corner at the current point, so y is the top of the text and
  // not its baseline.
  cairo_move_to(cr_, x, y);
  setSource(cr_, color, alpha);
  pango_cairo_show_layout(cr_, e.layout);
}

void CairoCanvas::drawBitmap(const std::shared_ptr<const Bitmap>& bmp, const Bounds& src,
                             const Bounds& dst, double alpha) {
  if (!bmp || bmp->empty() || src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 ||
      dst.height() <= 0)
    return;
  const double w = dst.width(), h = dst.height();
  // Whether the path the clip was made of lies inside dst: then a clip to dst changes nothing
  // but the clip's own antialiasing, and is left out.
  bool insideClipPath = false;
  // Must be measured before PathKept and cairo_new_path take the path away. The extents are in
  // user space, like dst.
  if (pathClip_ && !pathEmpty_) {
    double x0, y0, x1, y1;
    cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
    const double slack = 1e-3;
    insideClipPath = x0 >= dst.xMin - slack && y0 >= dst.yMin - slack && x1 <= dst.xMax + slack &&
                     y1 <= dst.yMax + slack;
  }
  PathKept kept(*this);
  cairo_new_path(cr_);
  cairo_save(cr_);
  if (dst.xMin != 0 || dst.yMin != 0) cairo_translate(cr_, dst.xMin, dst.yMin);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Only an upright, unmirrored picture without a path clip can be laid on the pixel grid; the
  // others are resampled under the full transform.
  if (!pathClip_ && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
    // Axis-aligned: paint a copy made at the device size, on whole pixels.
    const int tw = static_cast<int>(std::lround(w * m.xx));
    // Size in device pixels: a height of 100 at scale 1.5 gives 150.
    const int th = static_cast<int>(std::lround(h * m.yy));
    cairo_surface_t* copy =
        tw <= 0 || th <= 0 || tw > 8192 || th > 8192 ? nullptr : pictures_.copy(bmp, src, tw, th);
    if (copy) {
      // m was read after the move to dst's corner, so x0 and y0 are that corner in device pixels.
      // Rounded, as 10.4 to 10, the copy's pixels fall exactly on the device's, and the nearest
      // filter leaves them unblurred.
      const double dx = std::round(m.x0), dy = std::round(m.y0);
      cairo_identity_matrix(cr_);
      cairo_set_source_surface(cr_, copy, dx, dy);
      cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
      cairo_rectangle(cr_, dx, dy, tw, th);
      if (alpha >= 1) {
        cairo_fill(cr_);
      } else {
        // cairo_fill takes no alpha, so the rectangle becomes a clip for a paint that does; the
        // restore below lifts it.
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, alpha);
      }
    }
  } else {
    double kx = 1, ky = 1;
    if (cairo_surface_t* pixels = pictures_.pixels(bmp, kx, ky)) {
      if (!insideClipPath) {
        cairo_rectangle(cr_, 0, 0, w, h);
        cairo_clip(cr_);
      }
      // kx and ky, set by pixels(), turn src units into surface pixels. With dst 100 wide, src 50
      // and kx 2 the scale is 100 / (50 * 2) = 1.
      paintPicture(cr_, pixels, w / (src.width() * kx), h / (src.height() * ky), src.xMin * kx,
                   src.yMin * ky, alpha);
    }
  }
  // Runs before kept is destroyed, so the path returns under the transform it was copied in.
  cairo_restore(cr_);
}

}  // namespace engine
