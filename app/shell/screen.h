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

  // The ways out of this screen through the history `reSce`. Each removes this scene and
  // then fades (200 ms) to where it leads; an empty target opens nothing.
  enum class Ad { Keep, Close };

  // Back to page: drops the last history entry (closes the ad when asked), removes this
  // scene and fades to page. When page is empty, names this screen or names no registered
  // scene, the screen now last in the history takes its place, or fallback when the history
  // is empty.
  void backToPage(const std::string& page, const std::string& fallback, Ad ad = Ad::Close);
  // Leaves this screen for scene, opened with params: drops this screen's history entry when
  // it is the last one (closes the ad when asked), removes this scene and fades to scene.
  void leaveTo(const std::string& scene, engine::SceneParams params = engine::SceneParams::object(),
               Ad ad = Ad::Keep);
  // Where leaveTo goes back to the screen before this one: the last history entry but this
  // screen's own; empty when there is none.
  std::string previousScreen() const;
};

}  // namespace qinghe::app
