#include "screens/stores/favorite.h"

#include <utility>

#include "app/shell/touch_listeners.h"
#include "app/state/texts.h"
#include "engine/display/stage.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

void FavoriteScene::create(const engine::SceneParams&) {
  addToBack();
  const double width = stage().contentWidth();
  const double barHeight = titleBarHeight(stage());

  // The list lies beneath the title bar.
  auto* listLayer = view().add<engine::Group>();
  listLayer->setName("favorite list layer");
  PagedList<services::StoreSummary>::Options options;
  options.view = listViewOptions(barHeight, width, stage().contentHeight() - barHeight);
  options.name = "favorite list";
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::StoreList> handler) {
    return api().favouriteStores(owner, pageToken, std::move(handler));
  };
  options.build = [this](const services::StoreList& held, std::size_t from,
                         engine::ScrollView& scroll) {
    StoreListModel::build(app(), from, held, scroll);
  };
  list_.emplace(*this, *listLayer, std::move(options));

  buildTitleBar(app(), view(), app::texts::myFavouritesTitle(), TitleButton::Menu);
  list_->reload();
}

void FavoriteScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

void FavoriteScene::overlayEnded() {
  if (destroyed()) return;
  app::releaseFocusIn(touch(), view());
}

}  // namespace qinghe::screens
