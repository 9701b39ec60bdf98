#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/display/circle.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/image_sheet.h"
#include "engine/display/line.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/render/render_internal.h"

namespace engine {

std::uint32_t PixelBuffer::at(int x, int y) const {
  if (!data || x < 0 || y < 0 || x >= width || y >= height) return 0;
  return *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride +
                                                 static_cast<std::ptrdiff_t>(x) * 4);
}

namespace {

// Decodes JPEGs on one worker thread and posts each result to the event loop, bound to the
// renderer's life; a result whose picture has gone by then is dropped.
class JpegDecoder {
 public:
  using Done = std::function<void(const std::shared_ptr<const Bitmap>&, cairo_surface_t*, int)>;

  JpegDecoder(EventLoop& loop, Token owner, Done done)
      : loop_(loop), owner_(owner), done_(std::move(done)), thread_([this] { run(); }) {}
  ~JpegDecoder() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Event thread.
  void request(const std::shared_ptr<const Bitmap>& bmp, int eighths) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(Job{bmp, bmp->impl()->jpeg, eighths});
      ++requested_;
    }
    wake_.notify_all();
  }
  // Blocks until every decode asked for so far has been posted.
  void finish() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }
  std::size_t requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  struct Job {
    std::weak_ptr<const Bitmap> bitmap;
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    int eighths;
  };

  // Worker thread.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      if (!job.bitmap.expired()) {
        std::string error;
        // Owned by the posted work, so it is freed when that is dropped unrun.
        std::shared_ptr<cairo_surface_t> pixels(decodeJpegPixels(*job.bytes, job.eighths, error),
                                                cairo_surface_destroy);
        loop_.post(
            [done = done_, bitmap = job.bitmap, pixels, eighths = job.eighths, error] {
              const auto bmp = bitmap.lock();
              if (!bmp) return;
              if (!pixels) std::cerr << "engine: cannot decode image: " << error << '\n';
              done(bmp, pixels ? cairo_surface_reference(pixels.get()) : nullptr, eighths);
            },
            owner_, "picture decoded");
      }
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }

  EventLoop& loop_;
  Token owner_;
  Done done_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  std::size_t requested_ = 0;
  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace

struct Renderer::Impl {
  Stage* stage = nullptr;
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;
  Color background{1, 1, 1, 1};
  bool sizeChanged = true;
  TextEngine::Impl* text = nullptr;

  // Pictures scaled once to the device size they are drawn at; repainting one is a copy.
  // The last int is the scale the picture's pixels were decoded at.
  using ScaledKey = std::tuple<const Bitmap*, int, int, int, int, int, int, int>;
  struct Scaled {
    std::shared_ptr<const Bitmap> source;  // keeps the key's address from being reused
    cairo_surface_t* surface = nullptr;
  };
  std::map<ScaledKey, Scaled> scaled;
  std::size_t scaledBytes = 0;
  static constexpr std::size_t kMaxScaled = 512;

  // Off-thread decoding, when asked for; the lifetime drops results that come after the end.
  Lifetime lifetime;
  std::unique_ptr<JpegDecoder> decoder;
  JpegDecodeRequest requestDecode;
  // Decodes asked for and not back yet: the largest scale asked for of each picture.
  std::map<const Bitmap*, std::pair<std::weak_ptr<const Bitmap>, int>> pending;

  ~Impl() {
    decoder.reset();
    clearScaled();
    if (surface) cairo_surface_destroy(surface);
  }

  const JpegDecodeRequest* offThread() const { return decoder ? &requestDecode : nullptr; }
  // A decode came back: drop the copies made from the smaller pixels and draw again.
  void decoded(const std::shared_ptr<const Bitmap>& bmp, cairo_surface_t* pixels, int eighths) {
    if (auto it = pending.find(bmp.get()); it != pending.end() && it->second.second <= eighths)
      pending.erase(it);
    installJpegPixels(*bmp, pixels, eighths);
    for (auto it = scaled.begin(); it != scaled.end();) {
      if (std::get<0>(it->first) == bmp.get()) {
        scaledBytes -= static_cast<std::size_t>(std::get<1>(it->first)) *
                       static_cast<std::size_t>(std::get<2>(it->first)) * 4;
        cairo_surface_destroy(it->second.surface);
        it = scaled.erase(it);
      } else {
        ++it;
      }
    }
    stage->markDirty();
  }

  // Drops the copies of pictures nothing else holds: no Image or cache can draw them again.
  void dropUnheldScaled() {
    for (auto it = scaled.begin(); it != scaled.end();) {
      if (it->second.source.use_count() == 1) {
        scaledBytes -= static_cast<std::size_t>(std::get<1>(it->first)) *
                       static_cast<std::size_t>(std::get<2>(it->first)) * 4;
        cairo_surface_destroy(it->second.surface);
        it = scaled.erase(it);
      } else {
        ++it;
      }
    }
  }
  void clearScaled() {
    for (auto& [k, v] : scaled)
      cairo_surface_destroy(v.surface);
    scaled.clear();
    scaledBytes = 0;
  }
  void draw(cairo_t* cr, const DisplayObject& obj, double alpha);
  bool offscreen(cairo_t* cr, double w, double h) const;
  // Draws the pixel box src of bmp over the local box [0, w] x [0, h].
  void drawBitmap(cairo_t* cr, const std::shared_ptr<const Bitmap>& bmp, Bounds src, double w,
                  double h, double alpha);
  cairo_surface_t* scaledCopy(const std::shared_ptr<const Bitmap>& bmp, Bounds src, int tw, int th);
};

namespace {

void setSource(cairo_t* cr, Color c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

void roundedRect(cairo_t* cr, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    cairo_rectangle(cr, 0, 0, w, h);
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
  cairo_new_sub_path(cr);
  cairo_arc(cr, w - r, r, r, -kPi / 2, 0);
  cairo_arc(cr, w - r, h - r, r, 0, kPi / 2);
  cairo_arc(cr, r, h - r, r, kPi / 2, kPi);
  cairo_arc(cr, r, r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void paintSurface(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double ox, double oy,
                  double alpha) {
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, s, -ox, -oy);
  // Bilinear keeps every source pixel's weight down to half size and is many times faster;
  // smaller than that it would skip pixels, so the filtered downscale takes over.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const bool near = m.xy == 0 && m.yx == 0 && std::abs(m.xx) >= 0.5 && std::abs(m.yy) >= 0.5;
  cairo_pattern_set_filter(cairo_get_source(cr), near ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
  // The edge pixels repeat past the edge, so a scaled picture's border stays opaque.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr, alpha);
}

}  // namespace

cairo_surface_t* Renderer::Impl::scaledCopy(const std::shared_ptr<const Bitmap>& bmp, Bounds src,
                                            int tw, int th) {
  const Bitmap::Impl* pix = bmp->impl();
  const ScaledKey key{bmp.get(),
                      tw,
                      th,
                      static_cast<int>(src.xMin),
                      static_cast<int>(src.yMin),
                      static_cast<int>(src.width()),
                      static_cast<int>(src.height()),
                      pix->surface ? pix->eighths : 0};
  if (auto it = scaled.find(key); it != scaled.end()) return it->second.surface;
  // A picture zoomed frame by frame is drawn at a new size each time.
  const std::size_t bytes = static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4;
  if (scaled.size() >= kMaxScaled || scaledBytes + bytes > kMaxScaledPictureBytes) clearScaled();
  // Pixels decoded at no less than the copy needs of them, so a large JPEG drawn small is
  // decoded small.
  double kx = 1, ky = 1;
  cairo_surface_t* pixels = bitmapPixels(bmp, tw * bmp->width() / src.width(),
                                         th * bmp->height() / src.height(), kx, ky, offThread());
  if (!pixels) return nullptr;
  if (std::get<7>(key) != (pix->surface ? pix->eighths : 0)) {
    // Decoded just now, while drawing: the copy belongs under the new scale.
    return scaledCopy(bmp, src, tw, th);
  }
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  cairo_t* c = cairo_create(out);
  paintSurface(c, pixels, tw / (src.width() * kx), th / (src.height() * ky), src.xMin * kx,
               src.yMin * ky, 1);
  cairo_destroy(c);
  cairo_surface_flush(out);
  scaled.emplace(key, Scaled{bmp, out});
  scaledBytes += bytes;
  return out;
}

void Renderer::Impl::drawBitmap(cairo_t* cr, const std::shared_ptr<const Bitmap>& bmp, Bounds src,
                                double w, double h, double alpha) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
    // Axis-aligned: paint a copy made at the device size, on whole pixels.
    const int tw = static_cast<int>(std::lround(w * m.xx));
    const int th = static_cast<int>(std::lround(h * m.yy));
    if (tw <= 0 || th <= 0 || tw > 8192 || th > 8192) return;
    cairo_surface_t* copy = scaledCopy(bmp, src, tw, th);
    if (!copy) return;
    const double dx = std::round(m.x0), dy = std::round(m.y0);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, copy, dx, dy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, dx, dy, tw, th);
    if (alpha >= 1) {
      cairo_fill(cr);
    } else {
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
    return;
  }
  double kx = 1, ky = 1;
  cairo_surface_t* pixels = bitmapPixels(bmp, bmp->width(), bmp->height(), kx, ky, offThread());
  if (!pixels) return;
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  paintSurface(cr, pixels, w / (src.width() * kx), h / (src.height() * ky), src.xMin * kx,
               src.yMin * ky, alpha);
}

bool Renderer::Impl::offscreen(cairo_t* cr, double w, double h) const {
  double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i]);
    x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]);
    y1 = std::max(y1, ys[i]);
  }
  // A margin for strokes and text that reach past the box.
  const double m = 8;
  return x1 < -m || y1 < -m || x0 > width + m || y0 > height + m;
}

void Renderer::Impl::draw(cairo_t* cr, const DisplayObject& obj, double parentAlpha) {
  if (!obj.shown()) return;
  const double alpha = parentAlpha * obj.alpha();
  const Affine m = obj.localTransform();
  cairo_save(cr);
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
  cairo_transform(cr, &cm);
  using Kind = DisplayObject::Kind;
  switch (obj.kind()) {
    case Kind::Container: {
      const Bounds clip = static_cast<const Container&>(obj).clipBox();
      cairo_rectangle(cr, clip.xMin, clip.yMin, clip.width(), clip.height());
      cairo_clip(cr);
      [[fallthrough]];
    }
    case Kind::Group: {
      const auto& g = static_cast<const Group&>(obj);
      for (std::size_t i = 0; i < g.numChildren(); ++i)
        draw(cr, *g.child(i), alpha);
      break;
    }
    case Kind::Rect: {
      const auto& r = static_cast<const Rect&>(obj);
      if (offscreen(cr, r.width(), r.height())) break;
      roundedRect(cr, r.width(), r.height(), r.cornerRadius());
      const Paint& p = r.fill();
      if (p.kind == Paint::Kind::VerticalGradient) {
        cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 0, r.height());
        cairo_pattern_add_color_stop_rgba(pat, 0, p.color.r, p.color.g, p.color.b,
                                          p.color.a * alpha);
        cairo_pattern_add_color_stop_rgba(pat, 1, p.bottom.r, p.bottom.g, p.bottom.b,
                                          p.bottom.a * alpha);
        cairo_set_source(cr, pat);
        cairo_pattern_destroy(pat);
      } else {
        setSource(cr, p.color, alpha);
      }
      if (r.strokeWidth() > 0) {
        cairo_fill_preserve(cr);
        setSource(cr, r.strokeColor(), alpha);
        cairo_set_line_width(cr, r.strokeWidth());
        cairo_stroke(cr);
      } else {
        cairo_fill(cr);
      }
      break;
    }
    case Kind::Circle: {
      const auto& c = static_cast<const Circle&>(obj);
      const double rad = c.radius();
      if (offscreen(cr, 2 * rad, 2 * rad)) break;
      constexpr double kTwoPi = 2 * 3.14159265358979323846;
      cairo_new_path(cr);
      cairo_arc(cr, rad, rad, rad, 0, kTwoPi);
      const auto& img = c.fillImage();
      double kx = 1, ky = 1;
      cairo_surface_t* pixels =
          img && !img->empty() ? bitmapPixels(img, img->width(), img->height(), kx, ky, offThread())
                               : nullptr;
      if (pixels) {
        cairo_save(cr);
        cairo_clip_preserve(cr);
        // Cover the circle's box, centred, keeping the picture's shape.
        const double k = std::max(2 * rad / img->width(), 2 * rad / img->height());
        const double ox = (img->width() * k - 2 * rad) / 2 / k;
        const double oy = (img->height() * k - 2 * rad) / 2 / k;
        paintSurface(cr, pixels, k / kx, k / ky, ox * kx, oy * ky, alpha);
        cairo_restore(cr);
      } else {
        setSource(cr, c.fill(), alpha);
        cairo_fill_preserve(cr);
      }
      if (c.strokeWidth() > 0) {
        setSource(cr, c.strokeColor(), alpha);
        cairo_set_line_width(cr, c.strokeWidth());
        cairo_stroke(cr);
      }
      cairo_new_path(cr);
      break;
    }
    case Kind::Line: {
      const auto& l = static_cast<const Line&>(obj);
      const auto& pts = l.points();
      if (pts.size() < 2) break;
      cairo_move_to(cr, pts[0].x, pts[0].y);
      for (std::size_t i = 1; i < pts.size(); ++i)
        cairo_line_to(cr, pts[i].x, pts[i].y);
      setSource(cr, l.color(), alpha);
      cairo_set_line_width(cr, l.strokeWidth());
      cairo_stroke(cr);
      break;
    }
    case Kind::Text: {
      const auto& t = static_cast<const Text&>(obj);
      if (offscreen(cr, t.width(), t.height())) break;
      const auto& e = text->layout(t.text(), t.style());
      if (t.style().emboss == Emboss::Embossed) {
        cairo_move_to(cr, 0, 1);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.4 * alpha);
        pango_cairo_show_layout(cr, e.layout);
      }
      cairo_move_to(cr, 0, 0);
      setSource(cr, t.style().color, alpha);
      pango_cairo_show_layout(cr, e.layout);
      break;
    }
    case Kind::Image: {
      const auto& im = static_cast<const Image&>(obj);
      const auto& b = im.bitmap();
      if (!b || b->empty() || im.width() <= 0 || im.height() <= 0) break;
      if (offscreen(cr, im.width(), im.height())) break;
      const Bounds whole{0, 0, static_cast<double>(b->width()), static_cast<double>(b->height())};
      drawBitmap(cr, b, whole, im.width(), im.height(), alpha);
      break;
    }
    case Kind::ImageSheet: {
      const auto& sh = static_cast<const ImageSheet&>(obj);
      const auto& b = sh.bitmap();
      const Bounds fb = sh.frameBox();
      if (!b || b->empty() || fb.width() <= 0 || fb.height() <= 0) break;
      if (offscreen(cr, sh.width(), sh.height())) break;
      drawBitmap(cr, b, fb, sh.width(), sh.height(), alpha);
      break;
    }
  }
  cairo_restore(cr);
}

Renderer::Renderer(Stage& stage, TextEngine& text, int outputWidth, int outputHeight)
    : stage_(stage), impl_(std::make_unique<Impl>()) {
  impl_->stage = &stage;
  impl_->text = &text.impl();
  resize(outputWidth, outputHeight);
}

Renderer::~Renderer() = default;

void Renderer::resize(int outputWidth, int outputHeight) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  if (impl_->surface && outputWidth == impl_->width && outputHeight == impl_->height) return;
  if (impl_->surface) cairo_surface_destroy(impl_->surface);
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outputWidth, outputHeight);
  impl_->width = outputWidth;
  impl_->height = outputHeight;
  impl_->sizeChanged = true;
  const double cw = stage_.contentWidth(), ch = stage_.contentHeight();
  viewport_.scale = std::min(outputWidth / cw, outputHeight / ch);
  viewport_.offsetX = (outputWidth - cw * viewport_.scale) / 2;
  viewport_.offsetY = (outputHeight - ch * viewport_.scale) / 2;
}

void Renderer::setBackground(Color c) {
  impl_->background = c;
  impl_->sizeChanged = true;
}

bool Renderer::renderIfDirty() {
  if (!stage_.dirty() && !impl_->sizeChanged) return false;
  render();
  return true;
}

void Renderer::render() {
  stage_.collect();
  cairo_t* cr = cairo_create(impl_->surface);
  const double s = viewport_.scale;
  // The bars, when the content does not fill the output: painting them is a pass over it all.
  if (viewport_.offsetX > 0 || viewport_.offsetY > 0 || stage_.contentWidth() * s < impl_->width ||
      stage_.contentHeight() * s < impl_->height) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_rectangle(cr, viewport_.offsetX, viewport_.offsetY, stage_.contentWidth() * s,
                  stage_.contentHeight() * s);
  cairo_clip(cr);
  setSource(cr, stage_.background().value_or(impl_->background), 1);
  cairo_paint(cr);
  cairo_translate(cr, viewport_.offsetX, viewport_.offsetY);
  cairo_scale(cr, s, s);
  impl_->draw(cr, stage_.root(), 1);
  cairo_destroy(cr);
  impl_->dropUnheldScaled();
  cairo_surface_flush(impl_->surface);
  stage_.clearDirty();
  impl_->sizeChanged = false;
}

PixelBuffer Renderer::pixels() const {
  cairo_surface_t* s = impl_->surface;
  return PixelBuffer{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                     cairo_image_surface_get_stride(s), cairo_image_surface_get_data(s)};
}

void Renderer::setDecodeOffThread(bool on) {
  if (on == (impl_->decoder != nullptr)) return;
  if (!on) {
    impl_->decoder.reset();
    impl_->lifetime.reset();
    impl_->pending.clear();
    return;
  }
  Impl* impl = impl_.get();
  impl->decoder = std::make_unique<JpegDecoder>(
      stage_.loop(), impl->lifetime.token(),
      [impl](const std::shared_ptr<const Bitmap>& bmp, cairo_surface_t* pixels, int eighths) {
        impl->decoded(bmp, pixels, eighths);
      });
  impl->requestDecode = [impl](const std::shared_ptr<const Bitmap>& bmp, int eighths) {
    auto& [picture, asked] = impl->pending[bmp.get()];
    // A picture that has gone left its entry; the address may be another picture's now.
    if (picture.lock() == bmp && asked >= eighths) return;
    picture = bmp;
    asked = eighths;
    impl->decoder->request(bmp, eighths);
  };
}

void Renderer::finishDecodes() {
  if (impl_->decoder) impl_->decoder->finish();
}

std::size_t Renderer::offThreadDecodes() const {
  return impl_->decoder ? impl_->decoder->requested() : 0;
}

std::size_t Renderer::scaledPictureBytes() const {
  return impl_->scaledBytes;
}

bool Renderer::writePng(const std::string& path) const {
  const cairo_status_t st = cairo_surface_write_to_png(impl_->surface, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    std::cerr << "engine: cannot write " << path << ": " << cairo_status_to_string(st) << '\n';
    return false;
  }
  return true;
}

}  // namespace engine
