#include "app/shell/openers.h"

#include <string>

#include "app/shell/app.h"

namespace qinghe::app {

namespace {

constexpr engine::TimeMs kFadeMs = 200;

bool open(App& app, const std::string& name,
          engine::SceneParams params = engine::SceneParams::object()) {
  return app.gotoScene(name, {engine::Effect::Fade, kFadeMs, std::move(params)});
}

}  // namespace

bool openStoreDetail(App& app, std::string_view key) {
  engine::SceneParams params = engine::SceneParams::object();
  params["key"] = std::string(key);
  params["page"] = app.sceneName();
  return open(app, "store_detail", std::move(params));
}

bool openStoreSearch(App& app) {
  return open(app, "search_input");
}

bool openAreaChooser(App& app) {
  return open(app, "location");
}

bool openAddStore(App& app) {
  return open(app, "add_store");
}

}  // namespace qinghe::app
