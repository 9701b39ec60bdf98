#pragma once

#include <optional>
#include <string>

#include "app/shell/app.h"

namespace qinghe::app {

// A full screen of the app. Besides the scene events it answers the overlays shown over
// it, which reach it through AppScene::parentScreen(). A screen overrides the answers it
// gives; the others do nothing. Event thread only.
class Screen : public AppScene {
 public:
  using AppScene::AppScene;

  // The side menu or the type filter starts to show.
  virtual void overlayBegan() {}
  // The side menu or the type filter starts to hide, however it closes.
  virtual void overlayEnded() {}
  // The sort button: true at every tap on it, false when a tap on its backdrop closes the
  // chips.
  virtual void floatBtnCreate(bool flag) { (void)flag; }
  // The sort button: choice 1 (distance) or 2 (rating), once the chips have closed.
  virtual void selectSort(int choice) { (void)choice; }
  // The type filter: "確定", once `selectType` has been rewritten and the sheet is closing.
  virtual void selectLevel() {}
  // The rating overlay: the score given, or none.
  virtual void starComplete(std::optional<double> score) { (void)score; }
  // The report choices: a report has been answered.
  virtual void reportComplete() {}

  // Leaves this screen for page: drops the last history entry, closes the ad, removes this
  // scene and fades (200 ms) to page. When page is empty, names this screen or names no
  // registered scene, the screen now last in the history takes its place, or fallback when
  // the history is empty.
  void backToPage(const std::string& page, const std::string& fallback);
};

}  // namespace qinghe::app
