#pragma once

#include <memory>
#include <string>

#include "engine/display/geometry.h"

namespace engine {

class AppProbe;
class Host;
class TextEngine;

struct SdlWindowOptions {
  // Window pixels per content unit at the start, lowered when the window would not fit the
  // desktop; the window can be resized freely.
  int scale = 2;
  std::string title = "青禾坊";
};

// The desktop window of one app: shows the stage letter-boxed at any window size, redraws
// and presents only when the stage is dirty, runs frames at 60 per second at most and only
// while something happens (an event, a timer, posted work, a change of the picture) or a
// frame listener wants them; at rest it sleeps until the next event or timer. It turns
// mouse, keyboard and window events into the app's touches, keys, typing and resume events.
//
// Mouse: the left button is the first finger. With Ctrl held at the press, and once the app
// has turned multi-touch on, a second finger mirrors the first around the content centre
// (pinch); with Ctrl and Shift it starts there and moves with the first (two-finger drag). Keys:
// Escape, and Backspace when no text field has the focus, are the hardware back key (down and up);
// Enter is the return key of the focused field. Text input (with IME composition) goes to the
// focused field. Regaining the focus after being minimised resumes the app. The window closes when
// the app asks to end. Event thread only; one per process. The largest scale from 1 up to `scale`
// at which a content area of contentWidth x contentHeight units fits a desktop area of usableWidth
// x usableHeight pixels. An unknown area (0 or less) keeps `scale`.
int fitWindowScale(int scale, double contentWidth, double contentHeight, int usableWidth,
                   int usableHeight);

class SdlWindow {
 public:
  // Draws with text, the Pango engine host's stage measures with. probe may be null (no native
  // user interface). Throws std::runtime_error when SDL cannot open a window.
  SdlWindow(Host& host, TextEngine& text, const AppProbe* probe, SdlWindowOptions options = {});
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Runs until the window is closed or the app asks to end. Returns the exit status (0).
  int run();
  // One turn of the loop: waits for events until the next frame or timer is due (at most
  // maxWaitMs; no limit when it is negative), handles them, pumps the event loop and runs a
  // frame when one is wanted and due. Returns false once the window should close.
  bool runOnce(int maxWaitMs);
  // Asks the loop to end after the current turn.
  void close();

  // The window's output size in pixels, and where content units fall in it.
  int outputWidth() const;
  int outputHeight() const;
  // Content point for a window point (in the window's coordinates, as mouse events give).
  Point toContent(int windowX, int windowY) const;
  // Window point of a content point.
  Point toWindow(double x, double y) const;
  // Frames drawn so far (frames with nothing new are not drawn).
  long framesDrawn() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
