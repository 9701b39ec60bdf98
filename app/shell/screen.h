#pragma once

#include <string>
#include <utility>

#include "app/shell/app.h"

namespace qinghe::app {

// A full screen of the app. The overlays it opens answer it through the callbacks their
// openers take; the panels shown over it tell it through watchPanels. Event thread only.
class Screen : public AppScene {
 public:
  using AppScene::AppScene;

  // listener hears the side menu and the type filter starting to show and to hide over
  // this screen, while it lives.
  void watchPanels(OverlayWatch::Listener listener) {
    app().overlayWatch().listen(*this, token(), std::move(listener));
  }

  // Leaves this screen for page: drops the last history entry, closes the ad, removes this
  // scene and fades (200 ms) to page. When page is empty, names this screen or names no
  // registered scene, the screen now last in the history takes its place, or fallback when
  // the history is empty.
  void backToPage(const std::string& page, const std::string& fallback);
};

}  // namespace qinghe::app
