/*
 * Wires a paged list of store cards under a title bar by handing PagedList the request, the card
 * building and an after-answer hook as lambdas, then starts the first load. A finished transfer
 * comes back through moved(), which leaves its text in movedTip_ and reloads the list; the hook
 * shows that text once the list has answered.
 */
#include "screens/stores/favorite.h"

#include <utility>

#include "app/shell/service_inputs.h"
#include "app/shell/touch_listeners.h"
#include "app/state/texts.h"
#include "engine/display/stage.h"
#include "screens/stores/favourite_transfer.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

void FavoriteScene::create(const engine::SceneParams&) {
  addToBack();
  watchPanels([this](app::PanelMoment moment) {
    if (moment == app::PanelMoment::Ended) overlayEnded();
  });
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
  options.onAnswer = [this](const std::optional<services::Failure>&) {
    // The exchange empties movedTip_ as the tip is shown, so a later answer does not repeat it.
    // The failure argument is ignored: the move itself has succeeded, even if loading the list
    // again has not.
    if (!movedTip_.empty()) app().showTip(std::exchange(movedTip_, {}), kMovedTipMs);
  };
  // Made here because it needs listLayer. heldList() and list() read through the optional, so they
  // may be called only after this line has run.
  list_.emplace(*this, *listLayer, std::move(options));

  const TitleBar bar =
      buildTitleBar(app(), view(), app::texts::myFavouritesTitle(), TitleButton::Menu);
  transfer_ = addTitleBarButton(view(), bar, 0, "images/send_w.png", "favorite transfer", [this] {
    openFavouriteTransfer(app(), token(), [this](const services::TransferMoved& m) { moved(m); });
  });
  list_->reload();
}

void FavoriteScene::moved(const services::TransferMoved& moved) {
  movedTip_ = "已移入 " + std::to_string(moved.favourites) + " 家店";
  list_->reload();
  // Owned by the app: the counts are the app's, whatever becomes of this screen.
  app::App& application = app();
  api().counts(application.token(), [&application](services::Result<services::Counts> counts) {
    if (counts) app::applyCounts(*counts, application.myapp());
  });
}

void FavoriteScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

void FavoriteScene::overlayEnded() {
  // Once the scene is destroyed its view must not be used any more.
  if (destroyed()) return;
  app::releaseFocusIn(touch(), view());
}

}  // namespace qinghe::screens
