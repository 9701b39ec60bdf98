/*
 * Implements the ways out of a screen: each updates the history, closes the ad if asked, removes
 * this scene and then fades to the target.
 */
#include "app/shell/screen.h"

#include <utility>

#include "app/shell/history.h"
#include "engine/scene/scene_manager.h"

namespace qinghe::app {

namespace {

constexpr engine::TimeMs kBackFadeMs = 200;

}  // namespace

void Screen::backToPage(const std::string& page, const std::string& fallback, Ad ad) {
  // Fetched now because removeScene destroys this scene, and the app is still needed after that.
  App& app = this->app();
  auto& list = app.myapp().reSce;
  history::dropLast(list);
  if (ad == Ad::Close) app.closeAd();
  std::string target = page;
  // Settled while the scene still exists, and after dropLast, so the history's last entry is no
  // longer the one being left.
  if (target.empty() || target == name() || !manager().registered(target))
    target = history::lastOr(list, fallback);
  manager().removeScene(name());
  if (!target.empty()) app.gotoScene(target, {engine::Effect::Fade, kBackFadeMs});
}

void Screen::leaveTo(const std::string& scene, engine::SceneParams params, Ad ad) {
  App& app = this->app();
  history::dropIfLast(app.myapp().reSce, name());
  if (ad == Ad::Close) app.closeAd();
  // Destroyed here: nothing of this scene is used after it.
  manager().removeScene(name());
  if (!scene.empty()) app.gotoScene(scene, {engine::Effect::Fade, kBackFadeMs, std::move(params)});
}

std::string Screen::previousScreen() const {
  return history::before(myapp().reSce, name());
}

}  // namespace qinghe::app
