/*
 * Shows the stage in a desktop window: Renderer draws into memory, and the pixels are copied to a
 * streaming texture that SDL presents. A turn waits on SDL's queue, hands the events to the host,
 * pumps the host's loop, runs a frame when one is wanted and due, and then lets text input follow
 * the focus. framePending and nextFrameAt pace the frames across turns. outW and outH tie together
 * the texture, the renderer and the coordinate conversions, so they change in resize() alone.
 */
#include "engine/backends/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/backends/cairo/renderer.h"
#include "engine/host/app_probe.h"
#include "engine/host/back_key.h"
#include "engine/host/host.h"
#include "engine/native/native_ui.h"

namespace engine {

namespace {

constexpr TouchId kFirstFinger = 1;
constexpr TouchId kMirrorFinger = 2;

// SDL_GetError gives the message of the latest failure, so call this straight after the failing
// call, before any cleanup.
std::string sdlError(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

}  // namespace

int fitWindowScale(int scale, double contentWidth, double contentHeight, int usableWidth,
                   int usableHeight) {
  // The result is at least 1, even when the content is larger than the desktop. Content of 640 x
  // 960 at scale 3 on a usable 1920 x 1040 fits in width (1920) but not in height (2880); scale 2
  // is still too high (1920), so it ends at 1.
  int fitted = std::max(scale, 1);
  if (usableWidth <= 0 || usableHeight <= 0) return fitted;
  while (fitted > 1 &&
         (contentWidth * fitted > usableWidth || contentHeight * fitted > usableHeight))
    --fitted;
  return fitted;
}

// The host, text engine and probe are borrowed and must outlive the window. The SDL handles are
// owned, but shut() frees them, not a destructor.
struct SdlWindow::Impl {
  Host& host;
  TextEngine& text;
  const AppProbe* probe;
  SdlWindowOptions options;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::unique_ptr<Renderer> renderer;
  // The output size the texture and renderer were last made for; 0 before the first resize().
  int outW = 0, outH = 0;
  Uint32 wakeEvent = 0;
  bool running = true;
  // Set when the window is minimised or hidden, so that the several events of its return resume
  // the app once.
  bool minimised = false;
  bool fingerDown = false;
  bool mirrorDown = false;
  // With Shift too the second finger keeps its offset from the first (a two-finger drag).
  bool mirrorParallel = false;
  // Where the first finger went down, in content units; set only when a second finger starts.
  Point pressedAt{};
  // Whether the Backspace now held went down as the back key.
  bool backspaceIsBack = false;
  bool textInputOn = false;
  // Kept to notice a change of focus by comparing addresses; it is never dereferenced.
  const TextInput* textInputField = nullptr;
  // The IME's unfinished text. While there is some, Backspace and Enter are not passed on to the
  // field.
  std::string composition;
  Uint64 nextFrameAt = 0;  // in performance-counter ticks
  // Something ran since the last frame (an event, a timer, posted work), so one more frame
  // runs the housekeeping listeners and draws what changed.
  bool framePending = true;
  long framesDrawn = 0;

  Impl(Host& h, TextEngine& t, const AppProbe* p, SdlWindowOptions o)
      : host(h), text(t), probe(p), options(std::move(o)) {}

  NativeUi* ui() const { return probe ? probe->nativeUi() : nullptr; }

  // On a failure this throws with some handles already made; the constructor then calls shut() for
  // them.
  void open() {
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // The picture is drawn by Cairo in memory; SDL's software renderer shows it without
    // the threads and memory of a GL driver (and without SDL's probe for one).
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(sdlError("SDL_Init"));
    SDL_Rect usable{0, 0, 0, 0};
    // A size SDL cannot tell becomes 0 x 0, which fitWindowScale takes as no limit.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    const int scale = fitWindowScale(std::clamp(options.scale, 1, 8), host.stage().contentWidth(),
                                     host.stage().contentHeight(), usable.w, usable.h);
    const int w = static_cast<int>(host.stage().contentWidth()) * scale;
    const int h = static_cast<int>(host.stage().contentHeight()) * scale;
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              w, h, SDL_WINDOW_RESIZABLE);
    if (!window) throw std::runtime_error(sdlError("SDL_CreateWindow"));
    sdlRenderer = SDL_CreateRenderer(window, -1, 0);
    if (!sdlRenderer) sdlRenderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdlRenderer) throw std::runtime_error(sdlError("SDL_CreateRenderer"));
    // SDL may switch text input on by itself when video starts; followFocus() expects it off until
    // a field has the focus.
    SDL_StopTextInput();
    wakeEvent = SDL_RegisterEvents(1);
    // The callback copies the event type and does not hold this. SDL_PushEvent may be called from
    // any thread, and handle() ignores the event: its arrival alone ends the wait in turn(), which
    // then pumps the posted work.
    if (wakeEvent != static_cast<Uint32>(-1)) {
      const Uint32 type = wakeEvent;
      host.loop().setWakeup([type] {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = type;
        SDL_PushEvent(&e);
      });
    }
    renderer = std::make_unique<Renderer>(host.stage(), text, w, h);
    // A window never waits on a picture's decoding; its frames carry on meanwhile.
    renderer->setDecodeOffThread(true);
    // Makes the texture and moves the renderer from the requested window size to the real output
    // size.
    resize();
    nextFrameAt = SDL_GetPerformanceCounter();
  }

  // Also works after an open() that stopped halfway, as each handle is checked. The wakeup goes
  // first, so that work posted later cannot push events to an SDL that has quit; then the texture,
  // its renderer and its window, in that order.
  void shut() {
    host.loop().setWakeup(nullptr);
    renderer.reset();
    if (texture) SDL_DestroyTexture(texture);
    if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Quit();
  }

  void resize() {
    int w = 0, h = 0;
    // A size that is unknown or 0 keeps the present texture and renderer.
    if (SDL_GetRendererOutputSize(sdlRenderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    if (w == outW && h == outH && texture) return;
    outW = w;
    outH = h;
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                outW, outH);
    renderer->resize(outW, outH);
    // The new texture has no picture yet, so the stage must be drawn again even if the app changed
    // nothing.
    host.stage().markDirty();
  }

  void present() {
    if (!texture) return;
    const PixelBuffer px = renderer->pixels();
    // SDL_UpdateTexture reads as many rows and pixels as the texture has, so a smaller buffer
    // would be read past its end.
    if (!px.data || px.width != outW || px.height != outH) return;
    SDL_UpdateTexture(texture, nullptr, px.data, px.stride);
    SDL_RenderClear(sdlRenderer);
    SDL_RenderCopy(sdlRenderer, texture, nullptr, nullptr);
    SDL_RenderPresent(sdlRenderer);
    ++framesDrawn;
  }

  // Window coordinates to output pixels (they differ on high-density screens).
  Point toContent(int wx, int wy) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    // With a window 400 units wide and 800 output pixels, sx is 2: window x 100 is output pixel
    // 200, which the viewport then turns into content units. A width of 0 counts as scale 1, to
    // avoid dividing by it.
    const double sx = ww > 0 ? static_cast<double>(outW) / ww : 1;
    const double sy = wh > 0 ? static_cast<double>(outH) / wh : 1;
    return renderer->viewport().toContent(wx * sx, wy * sy);
  }

  // The reverse of toContent, so the steps swap: viewport first, then output pixels to window
  // units.
  Point toWindow(double x, double y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    const Point p = renderer->viewport().toPixels(x, y);
    const double sx = outW > 0 ? static_cast<double>(ww) / outW : 1;
    const double sy = outH > 0 ? static_cast<double>(wh) / outH : 1;
    return Point{p.x * sx, p.y * sy};
  }

  Point mirror(Point p) const {
    // On 320 x 480 content (100, 100) goes to (220, 380); the point halfway between the two stays
    // the centre.
    return Point{host.stage().contentWidth() - p.x, host.stage().contentHeight() - p.y};
  }

  // Where the second finger is while the first is at p.
  Point secondFinger(Point p) const {
    if (!mirrorParallel) return mirror(p);
    // Pressed at (100, 100) on 320 x 480 content, the second finger starts at (220, 380); when the
    // first moves to (110, 90), the second moves to (230, 370).
    const Point start = mirror(pressedAt);
    return Point{start.x + p.x - pressedAt.x, start.y + p.y - pressedAt.y};
  }

  void touch(TouchPhase phase, TouchId id, Point p) {
    // The time is the host clock's, not the SDL event's own timestamp.
    host.touch().dispatch(TouchInput{phase, id, p.x, p.y, host.clock().now()});
    host.stage().collect();
  }

  void mouse(const SDL_Event& e) {
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && !fingerDown) {
      const Point p = toContent(e.button.x, e.button.y);
      fingerDown = true;
      // Keeps motion and the release coming while the pointer is outside the window; without it a
      // release out there could be missed and the finger would stay down.
      SDL_CaptureMouse(SDL_TRUE);
      touch(TouchPhase::Began, kFirstFinger, p);
      // Ctrl and Shift count at the press only. mirrorParallel and pressedAt must be set before
      // secondFinger() reads them.
      if ((SDL_GetModState() & KMOD_CTRL) && host.multiTouch().enabled()) {
        mirrorDown = true;
        mirrorParallel = (SDL_GetModState() & KMOD_SHIFT) != 0;
        pressedAt = p;
        touch(TouchPhase::Began, kMirrorFinger, secondFinger(p));
      }
    } else if (e.type == SDL_MOUSEMOTION && fingerDown) {
      const Point p = toContent(e.motion.x, e.motion.y);
      touch(TouchPhase::Moved, kFirstFinger, p);
      if (mirrorDown) touch(TouchPhase::Moved, kMirrorFinger, secondFinger(p));
    } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT && fingerDown) {
      const Point p = toContent(e.button.x, e.button.y);
      fingerDown = false;
      SDL_CaptureMouse(SDL_FALSE);
      touch(TouchPhase::Ended, kFirstFinger, p);
      // Decided by mirrorDown and not by the keys held now, so a second finger that began also
      // ends when Ctrl was let go first.
      if (mirrorDown) {
        mirrorDown = false;
        touch(TouchPhase::Ended, kMirrorFinger, secondFinger(p));
      }
    }
  }

  void key(const SDL_KeyboardEvent& k, bool down) {
    NativeUi* native = ui();
    const bool fieldFocused = native && native->focus();
    switch (k.keysym.sym) {
      case SDLK_ESCAPE:
      case SDLK_AC_BACK:
        // Auto-repeat sends more key-downs for one release; dropping them keeps one Down to one
        // Up.
        if (!k.repeat) deliverBackKey(host, native, down ? KeyPhase::Down : KeyPhase::Up);
        return;
      case SDLK_BACKSPACE:
        // The first press decides for the whole hold. If the focus changes before the release, the
        // release still goes where the press went, and the back key gets its Up.
        if (down && !k.repeat) backspaceIsBack = !fieldFocused;
        if (backspaceIsBack) {
          if (!k.repeat) deliverBackKey(host, native, down ? KeyPhase::Down : KeyPhase::Up);
          if (!down) backspaceIsBack = false;
        } else if (down && composition.empty() && native) {
          native->pressBackspace();
        }
        return;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        // fieldFocused already implies that native is not null.
        if (down && fieldFocused && composition.empty()) native->pressReturn();
        return;
      default:
        return;
    }
  }

  void windowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:
        minimised = true;
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Focus also comes back after a mere switch between windows; that must not resume an app
        // that was never minimised.
        if (minimised) {
          minimised = false;
          host.lifecycle().resume();
        }
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
        resize();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        host.stage().markDirty();
        break;
      default:
        break;
    }
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        running = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
        mouse(e);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(e.key, e.type == SDL_KEYDOWN);
        break;
      case SDL_TEXTINPUT:
        // The committed text takes the place of the composition, so Backspace and Enter reach the
        // field again.
        composition.clear();
        if (NativeUi* native = ui()) native->typeText(e.text.text);
        break;
      case SDL_TEXTEDITING:
        composition = e.edit.text;
        if (NativeUi* native = ui()) native->setComposition(composition);
        break;
      case SDL_WINDOWEVENT:
        windowEvent(e.window);
        break;
      default:
        break;
    }
  }

  // Text input (and the IME) is on exactly while a field has the focus; the candidate window
  // goes below that field.
  void followFocus() {
    NativeUi* native = ui();
    const TextInput* field = native ? native->focus() : nullptr;
    // Runs every turn and stops here unless the focus changed.
    if (field == textInputField && textInputOn == (field != nullptr)) return;
    textInputField = field;
    if (!field) {
      if (textInputOn) SDL_StopTextInput();
      textInputOn = false;
      // Left in place, an abandoned composition would keep Backspace and Enter from the next
      // field.
      composition.clear();
      return;
    }
    const Bounds b = field->bounds();
    const Point a = toWindow(b.xMin, b.yMin);
    const Point z = toWindow(b.xMax, b.yMax);
    SDL_Rect rect{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(z.x - a.x),
                  static_cast<int>(z.y - a.y)};
    SDL_SetTextInputRect(&rect);
    // A move straight from one field to another leaves input on and only moves the rectangle.
    if (!textInputOn) SDL_StartTextInput();
    textInputOn = true;
  }

  // Whether a frame is to run: something happened, the picture changed or a listener (a
  // tween, a transfer, a scroll) wants frames.
  bool frameWanted() const {
    return framePending || host.stage().dirty() || host.loop().framesWanted();
  }

  // How long the loop may wait for events: until the next frame when one is wanted, else
  // until the next timer, else (-1) until an event or posted work arrives; at most
  // maxWaitMs unless that is negative.
  int waitMs(int maxWaitMs) const {
    int wait = -1;
    if (frameWanted()) {
      const Uint64 now = SDL_GetPerformanceCounter();
      // At 1,000,000 ticks a second with 2,500 ticks left, the sum below gives 3 ms, not 2.
      const Uint64 freq = SDL_GetPerformanceFrequency();
      // Rounded up, so that the wait does not end just before the frame is due.
      wait =
          nextFrameAt > now ? static_cast<int>(((nextFrameAt - now) * 1000 + freq - 1) / freq) : 0;
    }
    const TimeMs due = host.loop().nextTimerDue();
    if (due >= 0) {
      const TimeMs untilTimer = std::max<TimeMs>(0, due - host.loop().now());
      // Capped at 2^30 ms, about 12 days, to fit an int; waking early only starts another turn.
      const int timerWait = static_cast<int>(std::min<TimeMs>(untilTimer, 1 << 30));
      wait = wait < 0 ? timerWait : std::min(wait, timerWait);
    }
    if (maxWaitMs >= 0) wait = wait < 0 ? maxWaitMs : std::min(wait, maxWaitMs);
    return wait;
  }

  // Frame listeners run before the drawing, so what they change is in this frame; resize() comes
  // before it too, so that the renderer and the texture match the window.
  void runFrame() {
    host.loop().frame();
    host.stage().collect();
    resize();
    if (renderer->renderIfDirty()) present();
    framePending = false;
    const Uint64 frameTicks = SDL_GetPerformanceFrequency() / 60;
    const Uint64 now = SDL_GetPerformanceCounter();
    // On the 60 per second cadence; after a rest the next frame is a whole frame away.
    nextFrameAt += frameTicks;
    // Without this, a long rest would be followed by a burst of frames catching up. At 1,000,000
    // ticks a second a frame is 16,666: one due at 100,000 and finished at 103,000 puts the next
    // at 116,666, but one finished at 900,000 puts it at 916,666.
    if (nextFrameAt <= now) nextFrameAt = now + frameTicks;
  }

  bool turn(int maxWaitMs) {
    const int wait = waitMs(maxWaitMs);
    SDL_Event e;
    const int got = wait < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, wait);
    if (got) {
      framePending = true;
      handle(e);
      // Empties the queue first, so that a burst of mouse moves costs one frame; after a quit the
      // rest stays unread.
      while (running && SDL_PollEvent(&e))
        handle(e);
    }
    if (host.loop().pump()) framePending = true;
    // An event can end the wait before the frame is due; the frame then stays wanted and the next
    // turn waits out the remainder.
    if (frameWanted() && SDL_GetPerformanceCounter() >= nextFrameAt) runFrame();
    // Comes last because events, posted work and the frame can each move the focus.
    followFocus();
    if (host.lifecycle().exitRequested()) running = false;
    return running;
  }
};

SdlWindow::SdlWindow(Host& host, TextEngine& text, const AppProbe* probe, SdlWindowOptions options)
    : impl_(std::make_unique<Impl>(host, text, probe, std::move(options))) {
  try {
    impl_->open();
  } catch (...) {
    // A constructor that throws gets no destructor call, so what open() made is released here.
    impl_->shut();
    throw;
  }
}

SdlWindow::~SdlWindow() {
  impl_->shut();
}

int SdlWindow::run() {
  while (impl_->turn(-1)) {
  }
  return 0;
}

bool SdlWindow::runOnce(int maxWaitMs) {
  return impl_->turn(maxWaitMs);
}

void SdlWindow::close() {
  impl_->running = false;
}

int SdlWindow::outputWidth() const {
  return impl_->outW;
}
int SdlWindow::outputHeight() const {
  return impl_->outH;
}
Point SdlWindow::toContent(int windowX, int windowY) const {
  return impl_->toContent(windowX, windowY);
}
Point SdlWindow::toWindow(double x, double y) const {
  return impl_->toWindow(x, y);
}
long SdlWindow::framesDrawn() const {
  return impl_->framesDrawn;
}

}  // namespace engine
