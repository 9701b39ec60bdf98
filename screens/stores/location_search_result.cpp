/*
 * Shows the stores of one chosen place and loads them afresh when the type filter is confirmed.
 * create reads the place, sets up the paged list with its request and build callbacks, adds the
 * title bar and starts the first load. The filter and the list meet in the shared `selectType`:
 * the filter writes it and calls selectLevel, whose delayed reload sends it with the query.
 */
#include "screens/stores/location_search_result.h"

#include <utility>

#include "app/shell/touch_listeners.h"
#include "engine/display/stage.h"
#include "screens/stores/select_type.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

void LocationSearchResultScene::create(const engine::SceneParams& params) {
  addToBack();
  watchPanels([this](app::PanelMoment moment) {
    if (moment == app::PanelMoment::Ended) overlayEnded();
  });
  choice_ = app::AreaChoice::fromParams(params);
  const double width = stage().contentWidth();
  const double barHeight = titleBarHeight(stage());

  auto* listLayer = view().add<engine::Group>();
  listLayer->setName("area results list layer");
  PagedList<services::StoreSummary>::Options options;
  options.view = listViewOptions(barHeight, width, stage().contentHeight() - barHeight);
  options.name = "area results list";
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::StoreList> handler) {
    // The selection is read at each request: a reload after the filter carries the new one.
    const app::Myapp& state = myapp();
    // choice_ is read without a test here. The load in create and the one in selectLevel both
    // check it first, and a new caller of reload must do the same.
    services::AreaQuery query{
        choice_->county, choice_->town, {state.selectType.begin(), state.selectType.end()}};
    return api().areaStores(query, owner, pageToken, std::move(handler));
  };
  options.build = [this](const services::StoreList& held, std::size_t from,
                         engine::ScrollView& scroll) {
    StoreListModel::build(app(), from, held, scroll);
  };
  list_.emplace(*this, *listLayer, std::move(options));

  // The object test guards value(), which can look up a key only in an object. Other parameters,
  // or an object without `data`, give an empty title.
  const std::string title = params.is_object() ? params.value("data", std::string{}) : "";
  const TitleBar bar = buildTitleBar(app(), view(), title, TitleButton::Back, [this] { goBack(); });
  title_ = bar.title;
  filter_ = addTitleBarButton(
      view(), bar, 0, "images/ic_action_class.png", "area results filter",
      [this] { showSelectType(app(), token(), {.selectLevel = [this] { selectLevel(); }}); });

  if (choice_)
    list_->reload();
  else
    showNoData(*list_->scroll());
}

void LocationSearchResultScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

// A list left filled would narrow the next query that reads `selectType` and pre-tick the filter's
// rows when it next opens.
void LocationSearchResultScene::destroy() {
  myapp().selectType.clear();
}

void LocationSearchResultScene::overlayEnded() {
  if (destroyed()) return;
  app::releaseFocusIn(touch(), view());
}

void LocationSearchResultScene::selectLevel() {
  if (!choice_) return;
  after(
      kFilterReloadDelayMs, [this] { list_->reload(); }, "area results filter reload");
}

void LocationSearchResultScene::goBack() {
  leaveTo("location");
}

}  // namespace qinghe::screens
