/*
 * Shows the videos of one category in a list that grows page by page. create tells a PagedList how
 * to request a page and how to draw it, adds the title bar and then starts the first load. Both
 * handlers work through the scene, which owns the list.
 */
#include "screens/videos/video_list.h"

#include <utility>

#include "engine/display/stage.h"
#include "screens/videos/video_row.h"

namespace qinghe::screens {

namespace {

std::string textParam(const engine::SceneParams& params, const char* key) {
  if (!params.is_object()) return "";
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void VideoListScene::create(const engine::SceneParams& params) {
  addToBack();
  category_ = textParam(params, "title");
  page_ = textParam(params, "page");
  const double width = stage().contentWidth();
  const double barHeight = titleBarHeight(stage());

  auto* listLayer = view().add<engine::Group>();
  listLayer->setName("video list layer");
  PagedList<services::Video>::Options options;
  options.view = listViewOptions(barHeight, width, stage().contentHeight() - barHeight);
  // Repeats below the last row the gap that rowTop leaves above the first.
  options.view.bottomPadding = VideoRowGeometry::kTop;
  options.name = "video list";
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::VideoList> handler) {
    return api().searchVideos(category_, owner, pageToken, std::move(handler));
  };
  options.build = [this](const services::VideoList& held, std::size_t from,
                         engine::ScrollView& scroll) {
    // from is passed on as the count of rows already drawn, so only newly arrived records get
    // rows.
    VideoRow::build(*this, from, held, scroll);
  };
  list_.emplace(*this, *listLayer, std::move(options));

  // Built after the list layer so that the bar lies above it.
  bar_ = buildTitleBar(app(), view(), category_, TitleButton::Back,
                       [this] { backToPage(page_, "video_menu"); });
  // Comes last, once list and bar are both in place.
  list_->reload();
}

void VideoListScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

}  // namespace qinghe::screens
