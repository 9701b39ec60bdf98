#pragma once

#include <memory>

#include "engine/display/geometry.h"

namespace engine {

class AppProbe;
class Host;
class WebImageSource;
class WebTextEngine;

// The app's page in the browser: draws the stage into the page's <canvas> (its size the CSS
// size times the device pixel ratio, the content letter-boxed), and runs the event loop on the
// page's own: a frame (requestAnimationFrame) only while one is wanted (something happened, the
// stage is dirty, a frame listener wants frames), a timeout for the next timer, nothing at rest.
// It turns pointer events (every finger), the back button (a history entry keeps it in the app),
// Escape and Backspace, visibility changes and the hidden text field's typing and composition into
// the app's touches, keys, resume and text input; the phone's keyboard comes up over the focused
// field. Once started it defines window.qinghe (dumpTree, toPage, stats) for tests. Lives as long
// as the page; event thread only.
class WebPage {
 public:
  // probe may be null. text and images are the host's own.
  WebPage(Host& host, const AppProbe* probe, WebTextEngine& text, WebImageSource& images);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // Hands the page its handlers and runs the first frame.
  void start();

  long framesDrawn() const;
  // CSS pixels of a content point.
  Point toPage(double x, double y) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
