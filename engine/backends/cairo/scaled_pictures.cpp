#include "engine/backends/cairo/scaled_pictures.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/display/stage.h"

namespace engine {

// Decodes JPEGs on one worker thread and posts each result to the event loop, bound to the
// owner's life; a result whose picture has gone by then is dropped.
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

void paintPicture(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double ox, double oy,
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

ScaledPictures::ScaledPictures(Stage& stage) : stage_(stage) {}

ScaledPictures::~ScaledPictures() {
  decoder_.reset();
  clear();
}

cairo_surface_t* ScaledPictures::copy(const std::shared_ptr<const Bitmap>& bmp, Bounds src, int tw,
                                      int th) {
  const Bitmap::Impl* pix = bmp->impl();
  const Key key{bmp.get(),
                tw,
                th,
                static_cast<int>(src.xMin),
                static_cast<int>(src.yMin),
                static_cast<int>(src.width()),
                static_cast<int>(src.height()),
                pix->surface ? pix->eighths : 0};
  if (auto it = copies_.find(key); it != copies_.end()) return it->second.surface;
  // A picture zoomed frame by frame is drawn at a new size each time.
  const std::size_t size = static_cast<std::size_t>(tw) * static_cast<std::size_t>(th) * 4;
  if (copies_.size() >= kMaxCopies || bytes_ + size > kMaxBytes) clear();
  // Pixels decoded at no less than the copy needs of them, so a large JPEG drawn small is
  // decoded small.
  double kx = 1, ky = 1;
  cairo_surface_t* pixels = bitmapPixels(bmp, tw * bmp->width() / src.width(),
                                         th * bmp->height() / src.height(), kx, ky, offThread());
  if (!pixels) return nullptr;
  if (std::get<7>(key) != (pix->surface ? pix->eighths : 0)) {
    // Decoded just now, while drawing: the copy belongs under the new scale.
    return copy(bmp, src, tw, th);
  }
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  cairo_t* c = cairo_create(out);
  paintPicture(c, pixels, tw / (src.width() * kx), th / (src.height() * ky), src.xMin * kx,
               src.yMin * ky, 1);
  cairo_destroy(c);
  cairo_surface_flush(out);
  copies_.emplace(key, Copy{bmp, out});
  bytes_ += size;
  return out;
}

cairo_surface_t* ScaledPictures::pixels(const std::shared_ptr<const Bitmap>& bmp, double& scaleX,
                                        double& scaleY) {
  return bitmapPixels(bmp, bmp->width(), bmp->height(), scaleX, scaleY, offThread());
}

void ScaledPictures::erase(std::map<Key, Copy>::iterator& it) {
  bytes_ -= static_cast<std::size_t>(std::get<1>(it->first)) *
            static_cast<std::size_t>(std::get<2>(it->first)) * 4;
  cairo_surface_destroy(it->second.surface);
  it = copies_.erase(it);
}

void ScaledPictures::decoded(const std::shared_ptr<const Bitmap>& bmp, cairo_surface_t* pixels,
                             int eighths) {
  if (auto it = pending_.find(bmp.get()); it != pending_.end() && it->second.second <= eighths)
    pending_.erase(it);
  installJpegPixels(*bmp, pixels, eighths);
  for (auto it = copies_.begin(); it != copies_.end();) {
    if (std::get<0>(it->first) == bmp.get()) {
      erase(it);
    } else {
      ++it;
    }
  }
  stage_.markDirty();
}

void ScaledPictures::dropUnheld() {
  for (auto it = copies_.begin(); it != copies_.end();) {
    if (it->second.source.use_count() == 1) {
      erase(it);
    } else {
      ++it;
    }
  }
}

void ScaledPictures::clear() {
  for (auto& [k, v] : copies_)
    cairo_surface_destroy(v.surface);
  copies_.clear();
  bytes_ = 0;
}

void ScaledPictures::setDecodeOffThread(bool on) {
  if (on == (decoder_ != nullptr)) return;
  if (!on) {
    decoder_.reset();
    lifetime_.reset();
    pending_.clear();
    return;
  }
  decoder_ = std::make_unique<JpegDecoder>(
      stage_.loop(), lifetime_.token(),
      [this](const std::shared_ptr<const Bitmap>& bmp, cairo_surface_t* pixels, int eighths) {
        decoded(bmp, pixels, eighths);
      });
  requestDecode_ = [this](const std::shared_ptr<const Bitmap>& bmp, int eighths) {
    auto& [picture, asked] = pending_[bmp.get()];
    // A picture that has gone left its entry; the address may be another picture's now.
    if (picture.lock() == bmp && asked >= eighths) return;
    picture = bmp;
    asked = eighths;
    decoder_->request(bmp, eighths);
  };
}

void ScaledPictures::finishDecodes() {
  if (decoder_) decoder_->finish();
}

std::size_t ScaledPictures::offThreadDecodes() const {
  return decoder_ ? decoder_->requested() : 0;
}

}  // namespace engine
