/*
 * Packs typed arguments into scene parameters and asks the app to show the matching screen or
 * overlay. Ordinary screens go through the local open helper to gotoScene. The rating and report
 * overlays go to showOverlay instead, carrying an opening whose answers are tied to the owner's
 * token. The video detail and player openers also write videoID into the shared app state before
 * the scene changes. AreaChoice turns a chosen place into the same kind of parameters and reads it
 * back.
 */
#include "app/shell/openers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/shell/app.h"

namespace qinghe::app {

namespace {

constexpr engine::TimeMs kFadeMs = 200;

bool open(App& app, const std::string& name,
          engine::SceneParams params = engine::SceneParams::object()) {
  return app.gotoScene(name, {engine::Effect::Fade, kFadeMs, std::move(params)});
}

// The parameters stay empty here because both overlays get their real ones from the opening passed
// beside these options.
engine::OverlayOptions modalFade() {
  return {engine::Modality::Modal, engine::Effect::Fade, kFadeMs, engine::SceneParams::object()};
}

}  // namespace

bool openStoreDetail(App& app, std::string_view key) {
  engine::SceneParams params = engine::SceneParams::object();
  params["key"] = std::string(key);
  // Read before gotoScene runs, so it names the screen being left and not the detail page.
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

bool openVideoList(App& app, std::string_view category) {
  engine::SceneParams params = engine::SceneParams::object();
  params["title"] = std::string(category);
  params["page"] = app.sceneName();
  return open(app, "video_list", std::move(params));
}

bool openVideoSearch(App& app) {
  return open(app, "search_video_input");
}

bool openVideoDetail(App& app, const services::Video& video) {
  // Set before the scene change, so the new scene can already read this id from the shared state
  // when it is created.
  app.myapp().videoID = video.videoId;
  engine::SceneParams params = engine::SceneParams::object();
  // A record without a JSON object behind it is passed as an empty object, so the page can look up
  // fields in `data` without checking its type first.
  params["data"] = video.raw.is_object() ? video.raw : engine::SceneParams::object();
  params["page"] = app.sceneName();
  return open(app, "video_detail", std::move(params));
}

bool openVideoPlayer(App& app, std::string_view videoId) {
  app.myapp().videoID = std::string(videoId);
  return open(app, "ios_open_video");
}

int starPreset(double score) {
  // NaN has to be caught first: clamp would let it through, and converting it to int is undefined.
  if (std::isnan(score)) return 0;
  // Clamping before the cast keeps infinite or huge scores within int. For example 3.5 gives 4,
  // 2.4 gives 2, 7.2 gives 5 and -1 gives 0.
  return static_cast<int>(std::clamp(std::round(score), 0.0, 5.0));
}

bool openRating(App& app, RatingParams params, engine::Token owner, StarComplete starComplete) {
  // The owner is copied here rather than moved, because the opening below carries it too.
  RatingAnswers answers{boundAnswer(owner, std::move(starComplete))};
  return app.showOverlay("stars", modalFade(),
                         RatingOpening{std::move(params), std::move(answers), owner});
}

ReportParams ReportParams::fromCounts(std::string key,
                                      const std::vector<services::ReportCount>& closed) {
  // A default json value is null, so this starts as an array; a store with no counts then yields
  // an empty list.
  nlohmann::json reportData = nlohmann::json::array();
  for (const services::ReportCount& count : closed)
    reportData.push_back({{"types", count.types}, {"number", count.number}});
  return {std::move(key), std::move(reportData)};
}

bool openReport(App& app, ReportParams params, engine::Token owner, ReportComplete reportComplete) {
  // Normalised before the opening is made, so the panel can iterate `closed` whatever the backend
  // sent.
  if (!params.closed.is_array()) params.closed = nlohmann::json::array();
  ReportAnswers answers{boundAnswer(owner, std::move(reportComplete))};
  return app.showOverlay("report_pop", modalFade(),
                         ReportOpening{std::move(params), std::move(answers), owner});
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

// With county "A" and town "B" this gives "A,B"; without a town it gives "A".
std::string AreaChoice::data() const {
  return town ? county + "," + *town : county;
}

std::string AreaChoice::kind() const {
  return town ? "2" : "1";
}

engine::SceneParams AreaChoice::params() const {
  engine::SceneParams params = engine::SceneParams::object();
  params["data"] = data();
  params["kind"] = kind();
  return params;
}

// Undoes params(), checking presence and type before reading, so a show() called with unrelated
// parameters yields nothing instead of throwing.
std::optional<AreaChoice> AreaChoice::fromParams(const engine::SceneParams& params) {
  if (!params.is_object()) return std::nullopt;
  const auto data = params.find("data");
  const auto kind = params.find("kind");
  if (data == params.end() || kind == params.end() || !data->is_string() || !kind->is_string())
    return std::nullopt;
  const std::string text = data->get<std::string>();
  // A whole county keeps its text as it is; a comma in it is not treated as a separator.
  if (*kind == "1") {
    if (text.empty()) return std::nullopt;
    return AreaChoice{text, std::nullopt};
  }
  if (*kind != "2") return std::nullopt;
  // Splits at the first comma, so "A,B" gives county "A" and town "B", while ",B", "A," and "AB"
  // are refused.
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 == text.size()) return std::nullopt;
  return AreaChoice{text.substr(0, comma), text.substr(comma + 1)};
}

bool openAreaChooserForForm(App& app) {
  if (app.scenes().hasScene("location")) app.scenes().removeScene("location");
  engine::SceneParams params = engine::SceneParams::object();
  params["types"] = 1;
  return open(app, "location", std::move(params));
}

bool openAreaResults(App& app, const AreaChoice& choice) {
  return open(app, "location_search_result", choice.params());
}

}  // namespace qinghe::app
