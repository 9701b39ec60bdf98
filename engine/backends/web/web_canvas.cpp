/*
 * Passes canvas calls on to the page's Module.qh object, which must be in place before the first
 * of them. Most methods hand their numbers straight over; fill, drawLines and drawBitmap first
 * choose what to send or whether to send it. Text is drawn line by line from the layouts of text_,
 * the same ones that give its width. No path, clip or transform is kept on this side, so the order
 * of the calls is all that JavaScript has to go by.
 */
#include "engine/backends/web/web_canvas.h"

#include <emscripten.h>

#include "engine/backends/web/web_image_source.h"
#include "engine/backends/web/web_text_engine.h"

namespace engine {

// EM_JS makes each body a JavaScript function that C++ can call. The arguments cross as plain
// numbers, so colours, boxes and matrices are taken apart into their fields first.
EM_JS(void, qinghe_js_save, (), { Module.qh.save(); });
EM_JS(void, qinghe_js_restore, (), { Module.qh.restore(); });
EM_JS(void, qinghe_js_transform, (double a, double b, double c, double d, double e, double f),
      { Module.qh.transform(a, b, c, d, e, f); });
EM_JS(void, qinghe_js_clip_rect, (double x, double y, double w, double h),
      { Module.qh.clipRect(x, y, w, h); });
EM_JS(void, qinghe_js_clip, (), { Module.qh.clip(); });
EM_JS(void, qinghe_js_begin_path, (), { Module.qh.beginPath(); });
EM_JS(void, qinghe_js_move_to, (double x, double y), { Module.qh.moveTo(x, y); });
EM_JS(void, qinghe_js_line_to, (double x, double y), { Module.qh.lineTo(x, y); });
EM_JS(void, qinghe_js_rect, (double x, double y, double w, double h),
      { Module.qh.rect(x, y, w, h); });
EM_JS(void, qinghe_js_arc, (double x, double y, double r, double a0, double a1),
      { Module.qh.arc(x, y, r, a0, a1); });
EM_JS(void, qinghe_js_close_path, (), { Module.qh.closePath(); });
EM_JS(void, qinghe_js_fill_solid, (double r, double g, double b, double a),
      { Module.qh.fillSolid(r, g, b, a); });
// Just two y positions cross for the direction, as the gradient runs straight down.
EM_JS(void, qinghe_js_fill_gradient,
      (double top, double bottom, double r0, double g0, double b0, double a0, double r1, double g1,
       double b1, double a1),
      { Module.qh.fillGradient(top, bottom, r0, g0, b0, a0, r1, g1, b1, a1); });
EM_JS(void, qinghe_js_stroke, (double r, double g, double b, double a, double width),
      { Module.qh.stroke(r, g, b, a, width); });
EM_JS(void, qinghe_js_clear, (double r, double g, double b, double a),
      { Module.qh.clear(r, g, b, a); });
// text arrives as an address in the module's memory, and length counts bytes, not characters. A
// line is a slice of a longer string with no zero at its end, so the length is needed; font has no
// length and must end in a zero.
EM_JS(void, qinghe_js_fill_text,
      (const char* text, int length, const char* font, double size, double x, double baseline,
       double r, double g, double b, double a),
      { Module.qh.fillText(text, length, font, size, x, baseline, r, g, b, a); });
// The first box is the part of the picture to take, the second is where it goes.
EM_JS(void, qinghe_js_draw_picture,
      (int handle, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
       double dh, double alpha),
      { Module.qh.drawPicture(handle, sx, sy, sw, sh, dx, dy, dw, dh, alpha); });

void WebCanvas::save() {
  qinghe_js_save();
}
void WebCanvas::restore() {
  qinghe_js_restore();
}
void WebCanvas::transform(const Affine& m) {
  // The translation goes last, as e and f.
  qinghe_js_transform(m.a, m.b, m.c, m.d, m.tx, m.ty);
}
void WebCanvas::clipRect(const Bounds& box) {
  // An empty box must still clip. Skipping the call would leave the earlier clip in force and show
  // what should be hidden.
  if (box.empty()) {
    qinghe_js_clip_rect(0, 0, 0, 0);
    return;
  }
  qinghe_js_clip_rect(box.xMin, box.yMin, box.width(), box.height());
}
void WebCanvas::clip() {
  qinghe_js_clip();
}
void WebCanvas::beginPath() {
  qinghe_js_begin_path();
}
void WebCanvas::moveTo(double x, double y) {
  qinghe_js_move_to(x, y);
}
void WebCanvas::lineTo(double x, double y) {
  qinghe_js_line_to(x, y);
}
void WebCanvas::rect(double x, double y, double w, double h) {
  qinghe_js_rect(x, y, w, h);
}
void WebCanvas::arc(double cx, double cy, double r, double a0, double a1) {
  qinghe_js_arc(cx, cy, r, a0, a1);
}
void WebCanvas::closePath() {
  qinghe_js_close_path();
}

void WebCanvas::fill(const Paint& paint, double alpha, double gradientTop, double gradientBottom) {
  const Color& c = paint.color;
  // Between equal ends a gradient has no direction to run in, so the fill is then solid in
  // paint.color, the gradient's top colour. Both ends are multiplied by alpha: a colour alpha of
  // 0.8 drawn at 0.5 goes out as 0.4.
  if (paint.kind == Paint::Kind::VerticalGradient && gradientBottom != gradientTop) {
    const Color& d = paint.bottom;
    qinghe_js_fill_gradient(gradientTop, gradientBottom, c.r, c.g, c.b, c.a * alpha, d.r, d.g, d.b,
                            d.a * alpha);
    return;
  }
  qinghe_js_fill_solid(c.r, c.g, c.b, c.a * alpha);
}

void WebCanvas::stroke(Color color, double width, double alpha) {
  qinghe_js_stroke(color.r, color.g, color.b, color.a * alpha, width);
}

void WebCanvas::clear(Color color) {
  qinghe_js_clear(color.r, color.g, color.b, color.a);
}

// x and y are the top left corner of the text's box, not a baseline.
void WebCanvas::drawLines(const std::string& text, const TextStyle& style, Color color, double x,
                          double y) {
  const WebTextLayout& layout = text_.layout(text, style);
  const char* font = WebTextEngine::fontName(style);
  // Wrapped lines are aligned within the wrap width, as the desktop lays them out.
  const double box = style.wrapWidth > 0 ? style.wrapWidth : layout.metrics.width;
  double top = y;
  for (const WebTextLine& line : layout.lines) {
    double left = x;
    // In a box 200 wide, a line of 120 starts 40 further in when centred and 80 when
    // right-aligned. Without a wrap width the box is as wide as the layout, so the alignment still
    // tells between lines of different widths.
    if (style.align == TextAlign::Center) left += (box - line.width) / 2;
    if (style.align == TextAlign::Right) left += box - line.width;
    // An empty line sends nothing, but its height still moves the next line down.
    if (line.end > line.begin) {
      qinghe_js_fill_text(text.data() + line.begin, static_cast<int>(line.end - line.begin), font,
                          style.size, left, top + line.baseline, color.r, color.g, color.b,
                          color.a);
    }
    top += line.height;
  }
}

void WebCanvas::drawText(const std::string& text, const TextStyle& style, Color color, double x,
                         double y, double alpha) {
  // drawLines takes no alpha, so it is multiplied into the colour here.
  drawLines(text, style, color.withAlpha(color.a * alpha), x, y);
}

void WebCanvas::drawBitmap(const std::shared_ptr<const Bitmap>& bmp, const Bounds& src,
                           const Bounds& dst, double alpha) {
  if (!bmp || bmp->empty() || src.empty() || dst.empty()) return;
  const Bitmap::Impl* impl = bmp->impl();
  // A picture that is not ready draws nothing in this call; a later call draws it once ready is
  // set.
  if (!impl || !impl->ready) return;
  // The picture is named by its handle; no pixels cross here. alpha goes along as a number of its
  // own, as there is no colour to multiply it into.
  qinghe_js_draw_picture(impl->handle, src.xMin, src.yMin, src.width(), src.height(), dst.xMin,
                         dst.yMin, dst.width(), dst.height(), alpha);
}

}  // namespace engine
