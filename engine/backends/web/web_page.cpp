/*
 * Runs the app inside the browser's page, which calls in whenever there is something to do. The
 * exported functions at the end pass frames, wake-ups, touches, keys, text and visibility to Impl,
 * and each of these ends in schedule(), which asks for the next frame or wake-up. frame() runs the
 * loop and paints, while wake() only pumps the loop. framePending, the stage's dirty mark and the
 * loop's own wish together decide whether a frame is needed, so an idle app waits for its next
 * timer. followFocus() keeps the page's text field in step with the app's focus.
 */
#include "engine/backends/web/web_page.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/backends/web/web_canvas.h"
#include "engine/backends/web/web_image_source.h"
#include "engine/backends/web/web_text_engine.h"
#include "engine/host/app_probe.h"
#include "engine/host/back_key.h"
#include "engine/host/host.h"
#include "engine/native/native_ui.h"
#include "engine/render/stage_painter.h"
#include "engine/runner/tree_dump.h"

namespace engine {

namespace {

// Keys from the page's glue.
enum WebKey { kBack = 1, kReturn = 2, kBackspace = 3 };

// The app's text is drawn over white until a screen sets its own background.
constexpr Color kBackground{1, 1, 1, 1};

}  // namespace

EM_JS(void, qinghe_js_start, (void* page), { Module.qh.start(page); });
EM_JS(void, qinghe_js_request_frame, (), { Module.qh.requestFrame(); });
EM_JS(void, qinghe_js_wake_after, (double ms), { Module.qh.wakeAfter(ms); });
EM_JS(void, qinghe_js_ended, (), { Module.qh.ended(); });
EM_JS(void, qinghe_js_focus_field, (double x, double y, double w, double h, int keyboard),
      { Module.qh.focusField(x, y, w, h, keyboard); });
EM_JS(void, qinghe_js_blur_field, (), { Module.qh.blurField(); });
EM_JS(int, qinghe_js_canvas_width, (), { return Module.qh.canvasWidth(); });
EM_JS(int, qinghe_js_canvas_height, (), { return Module.qh.canvasHeight(); });
EM_JS(double, qinghe_js_ratio, (), { return Module.qh.ratio(); });

// start() hands the page a pointer to this object, and the exported functions get it back; the
// unique_ptr in WebPage keeps the address fixed.
struct WebPage::Impl {
  Host& host;
  const AppProbe* probe;
  WebCanvas canvas;
  WebImageSource& images;
  int width = 1, height = 1;
  double ratio = 1;
  Viewport viewport;
  bool hidden = false;
  bool ended = false;
  // Something happened since the last frame, so one more frame runs the housekeeping
  // listeners and draws what changed.
  bool framePending = true;
  long framesDrawn = 0;
  double lastFrameMs = 0;
  const TextInput* focusedField = nullptr;

  Impl(Host& h, const AppProbe* p, WebTextEngine& text, WebImageSource& im)
      : host(h), probe(p), canvas(text), images(im) {}

  NativeUi* ui() const { return probe ? probe->nativeUi() : nullptr; }

  void resize(int w, int h, double r) {
    // Sizes below 1 become 1, and a ratio of 0 or less becomes 1, so that toPage() does not divide
    // by zero. The caller has to call schedule() afterwards.
    width = std::max(w, 1);
    height = std::max(h, 1);
    ratio = r > 0 ? r : 1;
    viewport =
        Viewport::fit(host.stage().contentWidth(), host.stage().contentHeight(), width, height);
    host.stage().markDirty();
    framePending = true;
  }

  bool frameWanted() const {
    return framePending || host.stage().dirty() || host.loop().framesWanted();
  }

  // Asks the page for what comes next: a frame when one is wanted, else a wake-up at the next
  // timer, else nothing.
  void schedule() {
    if (ended) return;
    // The exit is announced once: with ended set, later calls of schedule(), frame() and wake()
    // return at once.
    if (host.lifecycle().exitRequested()) {
      ended = true;
      qinghe_js_blur_field();
      qinghe_js_wake_after(-1);
      qinghe_js_ended();
      return;
    }
    // A hidden page asks for no frames but goes on to the timers below, so the app's timed work
    // continues.
    if (frameWanted() && !hidden) {
      qinghe_js_request_frame();
      return;
    }
    const TimeMs due = host.loop().nextTimerDue();
    if (due < 0) {
      qinghe_js_wake_after(-1);
      return;
    }
    // A timer due at 1500 with the clock at 1200 gives 300. An overdue one gives 0, because a
    // negative number is what the page gets when there is no timer.
    qinghe_js_wake_after(static_cast<double>(std::max<TimeMs>(0, due - host.loop().now())));
  }

  // Draws the whole stage now; returns how long it took in milliseconds.
  double paint() {
    const auto start = std::chrono::steady_clock::now();
    paintStage(host.stage(), canvas, viewport, width, height, kBackground);
    // Without this, frameWanted() would stay true and ask for frame after frame.
    host.stage().clearDirty();
    lastFrameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++framesDrawn;
    return lastFrameMs;
  }

  void frame() {
    if (ended) return;
    // The loop's work comes before painting, so that its changes show in this same frame.
    // framePending is cleared only afterwards; a further frame then depends on the stage's mark
    // and the loop.
    host.loop().pump();
    host.loop().frame();
    host.stage().collect();
    if (host.stage().dirty() && !hidden) paint();
    framePending = false;
    followFocus();
    schedule();
  }

  void wake() {
    if (ended) return;
    // What pump() ran may have changed the stage, so a frame follows; nothing is painted here.
    if (host.loop().pump()) framePending = true;
    followFocus();
    schedule();
  }

  // After an event from the page: the app runs what it posted at the next frame. A gesture
  // (a finger lifted) may bring up the keyboard, so the focused field is handed to the page
  // again then: a phone shows its keyboard only for a focus given during one.
  void afterEvent(bool gesture = false) {
    framePending = true;
    host.stage().collect();
    // Forgetting the field makes followFocus() see a change and send it again. With nothing
    // focused both pointers are null and nothing is sent.
    if (gesture) focusedField = nullptr;
    followFocus();
    schedule();
  }

  void touch(int phase, int id, double px, double py) {
    const Point p = viewport.toContent(px, py);
    const TouchPhase ph = phase == 0   ? TouchPhase::Began
                          : phase == 1 ? TouchPhase::Moved
                          : phase == 2 ? TouchPhase::Ended
                                       : TouchPhase::Cancelled;
    host.touch().dispatch(TouchInput{ph, id, p.x, p.y, host.clock().now()});
    afterEvent(ph == TouchPhase::Ended);
  }

  void key(int which, bool down) {
    NativeUi* native = ui();
    switch (which) {
      case kBack:
        deliverBackKey(host, native, down ? KeyPhase::Down : KeyPhase::Up);
        break;
      case kReturn:
        if (native && native->focus()) native->pressReturn();
        break;
      case kBackspace:
        if (native) native->pressBackspace();
        break;
      default:
        break;
    }
    afterEvent();
  }

  void type(const char* text, bool composing) {
    // Without a native UI the text is dropped, but a frame still follows.
    if (NativeUi* native = ui()) {
      if (composing) {
        native->setComposition(text);
      } else {
        native->typeText(text);
      }
    }
    afterEvent();
  }

  void visible(bool shown) {
    // Only a change from hidden to shown resumes the app and marks the stage, since frame() does
    // not paint while hidden. A repeated call with shown true does neither.
    if (shown && hidden) {
      hidden = false;
      host.lifecycle().resume();
      host.stage().markDirty();
    } else if (!shown) {
      hidden = true;
    }
    afterEvent();
  }

  Point toPage(double x, double y) const {
    // From stage to canvas pixels, then to the page's units: with a ratio of 3, pixel 300 becomes
    // 100.
    const Point p = viewport.toPixels(x, y);
    return Point{p.x / ratio, p.y / ratio};
  }

  // The hidden text field follows the focused native field, so that the phone's keyboard is up
  // exactly while one has the focus and its composition shows over it.
  void followFocus() {
    NativeUi* native = ui();
    const TextInput* field = native ? native->focus() : nullptr;
    // focusedField is only compared, never dereferenced, so it may point to a field that is gone.
    if (field == focusedField) return;
    focusedField = field;
    if (!field) {
      qinghe_js_blur_field();
      return;
    }
    const Bounds b = field->bounds();
    const Point a = toPage(b.xMin, b.yMin);
    const Point z = toPage(b.xMax, b.yMax);
    const int keyboard = field->keyboardType() == KeyboardType::Number ? 1
                         : field->keyboardType() == KeyboardType::Url  ? 2
                                                                       : 0;
    qinghe_js_focus_field(a.x, a.y, z.x - a.x, z.y - a.y, keyboard);
  }

  char* dump() const {
    const std::string text = dumpTree(host, probe).dump();
    // The copy includes the closing NUL and belongs to the caller, who has to free it; it is null
    // when malloc fails.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
  }
};

WebPage::WebPage(Host& host, const AppProbe* probe, WebTextEngine& text, WebImageSource& images)
    : impl_(std::make_unique<Impl>(host, probe, text, images)) {}

WebPage::~WebPage() {
  // The host and the images are only referenced here and may live on, while the ready callback
  // holds the plain Impl pointer, so both callbacks are taken back.
  impl_->host.loop().setWakeup(nullptr);
  impl_->images.setReady(nullptr);
}

void WebPage::start() {
  Impl* impl = impl_.get();
  // Asks for a wake-up in 0 ms rather than a frame; wake() then finds out whether a frame is
  // needed.
  impl->host.loop().setWakeup([] { qinghe_js_wake_after(0); });
  impl->images.setReady([impl] {
    impl->host.stage().markDirty();
    impl->schedule();
  });
  // The page needs the pointer before it can call in, and the first resize sets the viewport that
  // painting and touches rely on. framePending starts out true, so schedule() asks for the first
  // frame.
  qinghe_js_start(impl);
  impl->resize(qinghe_js_canvas_width(), qinghe_js_canvas_height(), qinghe_js_ratio());
  impl->schedule();
}

long WebPage::framesDrawn() const {
  return impl_->framesDrawn;
}

Point WebPage::toPage(double x, double y) const {
  return impl_->toPage(x, y);
}

}  // namespace engine

using engine::WebPage;

extern "C" {

EMSCRIPTEN_KEEPALIVE void qinghe_web_frame(WebPage::Impl* page) {
  page->frame();
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_wake(WebPage::Impl* page) {
  page->wake();
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_resize(WebPage::Impl* page, int width, int height,
                                            double ratio) {
  page->resize(width, height, ratio);
  page->schedule();
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_touch(WebPage::Impl* page, int phase, int id, double x,
                                           double y) {
  page->touch(phase, id, x, y);
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_key(WebPage::Impl* page, int key, int down) {
  page->key(key, down != 0);
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_type(WebPage::Impl* page, const char* text) {
  page->type(text, false);
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_compose(WebPage::Impl* page, const char* text) {
  page->type(text, true);
}
EMSCRIPTEN_KEEPALIVE void qinghe_web_visible(WebPage::Impl* page, int visible) {
  page->visible(visible != 0);
}
EMSCRIPTEN_KEEPALIVE char* qinghe_web_dump(WebPage::Impl* page) {
  return page->dump();
}
EMSCRIPTEN_KEEPALIVE double qinghe_web_page_x(WebPage::Impl* page, double x, double y) {
  // Gives canvas pixels, the unit qinghe_web_touch takes, so there is no division by ratio as in
  // toPage().
  return page->viewport.toPixels(x, y).x;
}
EMSCRIPTEN_KEEPALIVE double qinghe_web_page_y(WebPage::Impl* page, double x, double y) {
  return page->viewport.toPixels(x, y).y;
}
EMSCRIPTEN_KEEPALIVE double qinghe_web_frames(WebPage::Impl* page) {
  return static_cast<double>(page->framesDrawn);
}
EMSCRIPTEN_KEEPALIVE double qinghe_web_frame_ms(WebPage::Impl* page) {
  return page->lastFrameMs;
}
// A full redraw now, for measuring; returns its milliseconds.
EMSCRIPTEN_KEEPALIVE double qinghe_web_redraw(WebPage::Impl* page) {
  // Paints whether or not the stage is dirty or the page hidden, and counts in framesDrawn.
  return page->paint();
}
}
