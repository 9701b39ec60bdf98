#include "app/shell/openers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/shell/app.h"

namespace qinghe::app {

namespace {

constexpr engine::TimeMs kFadeMs = 200;

bool open(App& app, const std::string& name,
          engine::SceneParams params = engine::SceneParams::object()) {
  return app.gotoScene(name, {engine::Effect::Fade, kFadeMs, std::move(params)});
}

bool openOverlay(App& app, const std::string& name, engine::SceneParams params) {
  return app.scenes().showOverlay(
      name, {engine::Modality::Modal, engine::Effect::Fade, kFadeMs, std::move(params)});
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

bool openVideoPlayer(App& app, std::string_view videoId) {
  app.myapp().videoID = std::string(videoId);
  return open(app, "ios_open_video");
}

int starPreset(double score) {
  if (std::isnan(score)) return 0;
  return static_cast<int>(std::clamp(std::round(score), 0.0, 5.0));
}

bool openRating(App& app, std::string_view key, double score) {
  engine::SceneParams params = engine::SceneParams::object();
  params["index"] = starPreset(score);
  params["key"] = std::string(key);
  return openOverlay(app, "stars", std::move(params));
}

bool openReport(App& app, std::string_view key, const nlohmann::json& closed) {
  engine::SceneParams params = engine::SceneParams::object();
  params["key"] = std::string(key);
  params["reportData"] = closed.is_array() ? closed : nlohmann::json::array();
  return openOverlay(app, "report_pop", std::move(params));
}

bool openReport(App& app, std::string_view key, const std::vector<services::ReportCount>& closed) {
  nlohmann::json reportData = nlohmann::json::array();
  for (const services::ReportCount& count : closed)
    reportData.push_back({{"types", count.types}, {"number", count.number}});
  return openReport(app, key, reportData);
}

bool openReportInput(App& app, std::string_view key, int kind) {
  engine::SceneParams params = engine::SceneParams::object();
  params["key"] = std::string(key);
  params["index"] = kind;
  return open(app, "report_input", std::move(params));
}

bool openBulletinImage(App& app, const std::string& picIndex,
                       const std::vector<std::string>& imgTable, int index) {
  engine::SceneParams params = engine::SceneParams::object();
  params["picIndex"] = picIndex;
  params["imgTable"] = imgTable;
  params["index"] = index;
  return open(app, "bull_img", std::move(params));
}

bool openWebPage(App& app, std::string_view url) {
  engine::SceneParams params = engine::SceneParams::object();
  params["url"] = std::string(url);
  return open(app, "webview", std::move(params));
}

bool openTermServices(App& app) {
  return open(app, "term_services");
}

}  // namespace qinghe::app
