/*
 * Ties a search bar to a paged result list. The text from the bar is kept in query_, which the
 * page request reads when it runs, so search() sets it before reloading the list. The list's build
 * callback chooses between rows and a message; nothingFound_ points at that message, which the
 * scroll content owns, so the pointer has to be nulled when that content is dropped.
 */
#include "screens/videos/search_video_input.h"

#include <utility>

#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/title_bar.h"
#include "screens/videos/video_row.h"

namespace qinghe::screens {

namespace {

constexpr double kShadeHeight = 4;

}  // namespace

void SearchVideoInputScene::create(const engine::SceneParams&) {
  addToBack();
  listLayer_ = view().add<engine::Group>();
  listLayer_->setName("video results layer");
  makeList();
  // Made after the list, because the drop and search callbacks of the bar reach into list_.
  bar_.emplace(*this,
               SearchBar::Options{.placeholder = "請輸入影片名稱",
                                  .name = "video search",
                                  .shadeHeight = kShadeHeight,
                                  .onBack = [this] { goBack(); },
                                  .onDrop = [this] { reset(); },
                                  .onSearch = [this](const std::string& text) { search(text); }});
}

void SearchVideoInputScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) {
    app().closeAd();
    return;
  }
  bar_->show();
}

void SearchVideoInputScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) bar_->hide();
}

void SearchVideoInputScene::destroy() {
  bar_->destroy();
}

void SearchVideoInputScene::makeList() {
  const double barHeight = titleBarHeight(stage());
  PagedList<services::Video>::Options options;
  options.view =
      listViewOptions(barHeight, stage().contentWidth(), stage().contentHeight() - barHeight);
  options.view.bottomPadding = VideoRowGeometry::kTop;
  options.name = "video results";
  options.empty = EmptyList::Builder;
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::VideoList> handler) {
    return api().searchVideos(query_, owner, pageToken, std::move(handler));
  };
  // `from` is passed on as the number of rows already drawn: with 20 records held and from = 10,
  // rows 11 to 20 are added and the first ten stay as they are.
  options.build = [this](const services::VideoList& held, std::size_t from,
                         engine::ScrollView& scroll) {
    // The test is on the records held so far, not on the newest page, so an empty later page does
    // not bring up the message under existing rows.
    if (!held.result.empty()) {
      // Records after an empty first page take the place of its message.
      if (nothingFound_ != nullptr) nothingFound_->removeSelf();
      nothingFound_ = nullptr;
      VideoRow::build(*this, from, held, scroll);
      return;
    }
    nothingFound_ = scroll.content().add<engine::Text>(
        kNothingFound,
        engine::TextStyle{.font = myapp().font(1), .size = 24, .color = engine::Color{0, 0, 0, 1}});
    nothingFound_->setName("nothing found");
    nothingFound_->setPosition(scroll.width() / 2, scroll.height() / 2);
  };
  list_.emplace(*this, *listLayer_, std::move(options));
}

void SearchVideoInputScene::reset() {
  // The view that held the message goes with it.
  nothingFound_ = nullptr;
  list_->clear();
}

void SearchVideoInputScene::search(const std::string& text) {
  query_ = text;
  // Cleared before the reload, so that the build callback cannot call removeSelf on the message of
  // the previous search.
  nothingFound_ = nullptr;
  list_->reload();
}

void SearchVideoInputScene::goBack() {
  backToPage("", "video_menu", Ad::Keep);
}

}  // namespace qinghe::screens
