#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/overlay_openings.h"
#include "engine/core/lifetime.h"
#include "engine/scene/scene_types.h"
#include "services/records.h"

namespace qinghe::app {

class App;

// Typed ways into the screens that others open, so a call site names neither the scene
// nor its parameters. Each opens its screen with the usual 200 ms fade and returns whether
// the scene exists. Event thread only.

// `store_detail` for the store with this `_key`; its back button returns to the screen
// shown now (parameters `key` and `page`).
bool openStoreDetail(App& app, std::string_view key);

// `search_input`, the store search.
bool openStoreSearch(App& app);

// `location`, the area chooser, for browsing (no parameters).
bool openAreaChooser(App& app);

// `add_store`, the form that proposes a new store (no parameters).
bool openAddStore(App& app);

// `video_list`, the videos of one category (parameters `title`, the category's name, and
// `page`, the screen shown now).
bool openVideoList(App& app, std::string_view category);

// `search_video_input`, the video search.
bool openVideoSearch(App& app);

// `video_detail` for video: sets `videoID` to its `videoId` first, then opens the page with
// `data`, the record as the backend sent it, and `page`, the screen shown now.
bool openVideoDetail(App& app, const services::Video& video);

// `ios_open_video`, the in-app player, for this video: sets `videoID` first (no parameters).
bool openVideoPlayer(App& app, std::string_view videoId);

// The number of stars a store's score presets in the rating overlay: the nearest whole
// number from 0 to 5 (halves round up; not a number: 0).
int starPreset(double score);

// What the rating overlay opens with: the store with this `_key` and its score, from which
// its stars are preset (starPreset).
struct RatingParams {
  std::string key;
  double score = 0;
};

// The rating overlay's answer: the stars given after a successful rating, none whenever it
// closes.
using StarComplete = std::function<void(std::optional<double> score)>;

struct RatingAnswers {
  StarComplete starComplete;
};

using RatingOpening = OverlayOpening<RatingParams, RatingAnswers>;

// `stars`, the rating overlay, over the screen shown now (modal, 200 ms fade). Its answers,
// and the rating request it leaves behind, belong to owner.
bool openRating(App& app, RatingParams params, engine::Token owner, StarComplete starComplete);

// What the report choices open with: the store with this `_key` and closed, the store
// detail record's `closed` list of report counts as the backend sent it (anything but a
// list: none).
struct ReportParams {
  std::string key;
  nlohmann::json closed = nlohmann::json::array();

  // The same from the record's parsed counts.
  static ReportParams fromCounts(std::string key, const std::vector<services::ReportCount>& closed);
};

// The report choices' answer: a report has been answered, or the panel closes.
using ReportComplete = std::function<void()>;

struct ReportAnswers {
  ReportComplete reportComplete;
};

using ReportOpening = OverlayOpening<ReportParams, ReportAnswers>;

// `report_pop`, the report choices, over the screen shown now (modal, 200 ms fade). Its
// answers, and the report request it leaves behind, belong to owner.
bool openReport(App& app, ReportParams params, engine::Token owner, ReportComplete reportComplete);

// `report_input`, the correction form of report kind 1 (phone and address) or 3 (free
// text) for the store with this `_key` (parameters `key` and `index`).
bool openReportInput(App& app, std::string_view key, int kind);

// `bull_img`, the picture viewer, on entry `index` (from 1) of imgTable, the local file names
// of the pictures; picIndex is the file shown (parameters `picIndex`, `imgTable`, `index`).
bool openBulletinImage(App& app, const std::string& picIndex,
                       const std::vector<std::string>& imgTable, int index);

// `webview`, the web page at url (parameter `url`).
bool openWebPage(App& app, std::string_view url);

// `term_services`, the terms of service.
bool openTermServices(App& app);

// A place chosen in the area chooser: a whole county, or one town of it. As scene
// parameters it is `data` (the county, or county + "," + town) and `kind` ("1" for the
// whole county, "2" for a town).
struct AreaChoice {
  std::string county;
  // Absent: the whole county.
  std::optional<std::string> town;

  std::string data() const;
  std::string kind() const;
  engine::SceneParams params() const;
  // Reads `data` and `kind`: nothing when either is missing, `kind` is neither "1" nor "2",
  // or a town's `data` is not county,town with both parts non-empty.
  static std::optional<AreaChoice> fromParams(const engine::SceneParams& params);

  friend bool operator==(const AreaChoice&, const AreaChoice&) = default;
};

// `location` in form mode (`types` = 1): only towns can be chosen. A town takes the chooser
// out of the history and goes back to the screen that opened it, whose show() then gets
// the choice as its parameters: read it there with AreaChoice::fromParams (nothing when
// the screen is shown for another reason). The back key or the back button returns there
// without parameters. A chooser still open for browsing is removed first, since its mode
// is fixed when it is made.
bool openAreaChooserForForm(App& app);

// `location_search_result`, the stores of choice.
bool openAreaResults(App& app, const AreaChoice& choice);

}  // namespace qinghe::app
