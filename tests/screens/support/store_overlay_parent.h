#pragma once

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "app/shell/screen.h"
#include "engine/backends/cairo/renderer.h"
#include "engine/display/rect.h"
#include "engine/host/test_host.h"

namespace qinghe::testing {

// Stands in for the store page beneath the rating and report overlays: a white screen that
// opens them and logs the answers it gets ("starComplete 4", "starComplete none",
// "reportComplete").
class StorePageStandIn final : public app::Screen {
 public:
  using Log = std::vector<std::string>;

  StorePageStandIn(app::App& app, Log& log) : Screen(app), log_(log) {}
  void create(const engine::SceneParams&) override {
    addToBack();
    auto* page = view().add<engine::Rect>(320, 480, engine::Color{1, 1, 1, 1});
    page->setAnchor(0, 0);
  }
  bool openRating(const std::string& key, double score) {
    return app::openRating(
        app(), {.key = key, .score = score}, token(), [this](std::optional<double> stars) {
          log_.push_back(stars ? "starComplete " + std::to_string(static_cast<int>(*stars))
                               : "starComplete none");
        });
  }
  bool openReport(const std::string& key, const nlohmann::json& closed) {
    return app::openReport(app(), {.key = key, .closed = closed}, token(),
                           [this] { log_.push_back("reportComplete"); });
  }

 private:
  Log& log_;
};

// Writes what host shows now to $QINGHE_SCREENSHOT_DIR/name.png at twice the content size,
// for looking at a screen's states; nothing when the variable is not set.
inline void screenshotIfAsked(engine::TestHost& test, const std::string& name) {
  const char* dir = std::getenv("QINGHE_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  engine::Stage& stage = test.stage();
  engine::Renderer renderer(stage, test.text(), static_cast<int>(stage.contentWidth()) * 2,
                            static_cast<int>(stage.contentHeight()) * 2);
  renderer.render();
  renderer.writePng((std::filesystem::path(dir) / (name + ".png")).string());
}

}  // namespace qinghe::testing
