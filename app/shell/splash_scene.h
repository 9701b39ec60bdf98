#pragma once

#include "app/shell/app.h"
#include "engine/widgets/spinner.h"

namespace qinghe::app {

// `load`: the splash. White background while shown, the app icon fading in, the app's
// name and line, and a small spinner; it stays until the start-up chain opens `index`.
class SplashScene final : public AppScene {
 public:
  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  engine::Spinner* spinner() const { return spinner_; }

 private:
  void restoreBackground();

  engine::Spinner* spinner_ = nullptr;
};

}  // namespace qinghe::app
