/*
 * Shows the paged list of activities under a title bar that also carries their total. buildList()
 * gives the paged list three callbacks: one requests a page from the backend, one builds rows from
 * what is held, and one writes the total once the first page is in. create() sets up the list
 * layer, the bar and the count in that order and starts loading last.
 */
#include "screens/activities/activity.h"

#include <string>
#include <utility>

#include "app/shell/touch_listeners.h"
#include "app/state/texts.h"
#include "engine/display/stage.h"
#include "screens/activities/activity_model.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {
const engine::Color kWhite{1, 1, 1, 1};
constexpr double kCountSize = 14;
}  // namespace

void ActivityScene::create(const engine::SceneParams&) {
  addToBack();
  watchPanels([this](app::PanelMoment moment) {
    if (moment == app::PanelMoment::Ended) overlayEnded();
  });
  const double width = stage().contentWidth();
  const double barHeight = titleBarHeight(stage());

  // The list lies beneath the bar.
  listLayer_ = view().add<engine::Group>();
  listLayer_->setName("activity list layer");
  buildList(barHeight, width, stage().contentHeight() - barHeight);

  const std::string& title = app::texts::activitiesTitle();
  const TitleBar bar = buildTitleBar(app(), view(), title, TitleButton::Menu);
  // Empty until the first page has brought a total.
  count_ = view().add<engine::Text>("", engine::TextStyle{.size = kCountSize, .color = kWhite});
  count_->setAnchor(0, 0.5);
  // Starts 2 past the title's right edge, so it follows a title of any width.
  count_->setPosition(bar.title->x() + bar.title->width() + 2, bar.height / 2);
  count_->setName("activity count");

  // Has to come last: the first page's callback writes to count_, which must exist by then.
  list_->reload();
}

void ActivityScene::buildList(double top, double width, double height) {
  PagedList<services::Activity>::Options options;
  options.view = listViewOptions(top, width, height);
  options.view.bottomPadding = kListBottomSpace;
  options.name = "activity list";
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::ActivityList> handler) {
    return api().activities(owner, pageToken, std::move(handler));
  };
  // Receives all activities held so far and the index from which rows are still to be built, so
  // earlier rows need not be made again.
  options.build = [this](const services::ActivityList& held, std::size_t from,
                         engine::ScrollView& scroll) {
    ActivityModel::build(app(), from, held, scroll);
  };
  options.onFirstPage = [this](const services::ActivityList& held) {
    // A total of 42 reads " - 42筆"; when the answer has none, the text is cleared, which also
    // removes the total of an earlier load.
    count_->setText(held.sum ? " - " + std::to_string(*held.sum) + "筆" : "");
  };
  list_.emplace(*this, *listLayer_, std::move(options));
}

void ActivityScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

void ActivityScene::overlayEnded() {
  // The watcher set in create() may still call once the scene is destroyed.
  if (destroyed()) return;
  app::releaseFocusIn(touch(), view());
}

}  // namespace qinghe::screens
