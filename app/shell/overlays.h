#pragma once

#include <string>
#include <variant>

#include "app/shell/app.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/spinner.h"

namespace qinghe::app {

// `loadProgress`: a 40 x 40 spinner just below the middle, no backdrop. It never hides
// itself; the screen that showed it hides it when its request ends.
class LoadProgressScene final : public AppScene {
 public:
  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;

  engine::Spinner* spinner() const { return spinner_; }

 private:
  engine::Spinner* spinner_ = nullptr;
};

// What the tip shows, and for how long once its fade-in has ended.
struct TipParams {
  std::string text;
  engine::TimeMs timeMs = 1000;
};

using TipOpening = OverlayOpening<TipParams, std::monostate>;

// `alertTip` (App::showTip): text on one line in a dark box above the bottom edge, fully visible
// for timeMs (longer than a day or negative: 1000) after its fade-in, then a 500 ms fade, then it
// hides itself. Once destroyed (replaced by another overlay, or its screen gone) its timer and
// fades never act, and replaced while it still finishes a hide effect, it leaves the new overlay
// up.
class AlertTipScene final : public AppScene {
 public:
  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

 private:
  void fadeOut();

  engine::TimeMs time_ = 0;
  bool timerStarted_ = false;

  engine::Rect* box_ = nullptr;
  engine::Text* label_ = nullptr;
};

}  // namespace qinghe::app
