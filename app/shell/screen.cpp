#include "app/shell/screen.h"

#include "engine/scene/scene_manager.h"

namespace qinghe::app {

namespace {

constexpr engine::TimeMs kBackFadeMs = 200;

}  // namespace

void Screen::backToPage(const std::string& page, const std::string& fallback) {
  App& app = this->app();
  auto& history = app.myapp().reSce;
  if (!history.empty()) history.pop_back();
  app.closeAd();
  std::string target = page;
  if (target.empty() || target == name() || !manager().registered(target))
    target = history.empty() ? fallback : history.back();
  manager().removeScene(name());
  app.gotoScene(target, {engine::Effect::Fade, kBackFadeMs});
}

}  // namespace qinghe::app
