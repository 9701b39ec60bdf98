/*
 * Keeps a paged list of nearby stores in step with the position, the sort choice and the type
 * filter. Each of these ends in reload(), which stores the sort and restarts the list; the list
 * then asks for its pages through nearbyQuery(), so a query is made from the state at that moment.
 * Alongside, sortButtonMark_ records whether the floating sort button still has to be brought
 * back, as hiding the screen or opening a panel clears it.
 */
#include "screens/stores/index_scene.h"

#include <cmath>
#include <functional>
#include <utility>

#include "app/shell/openers.h"
#include "app/shell/service_inputs.h"
#include "app/shell/touch_listeners.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/widgets/button.h"
#include "screens/stores/select_type.h"
#include "screens/stores/sort_float_btn.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"
#include "services/decimal_text.h"

namespace qinghe::screens {

namespace {

constexpr double kAddressIconSize = 12;
const engine::Color kWhite{1, 1, 1, 1};
constexpr const char* kNoPosition = " (定位失敗)";

}  // namespace

void IndexScene::create(const engine::SceneParams&) {
  addToBack();
  watchPanels([this](app::PanelMoment moment) {
    if (moment == app::PanelMoment::Began)
      overlayBegan();
    else
      overlayEnded();
  });
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const double barHeight = titleBarHeight(stage());
  listTop_ = barHeight;
  // What is left between the two bars: a height of 480 with a title bar of 48 gives 480 - 48 - 18
  // = 414.
  listHeight_ = height - barHeight - kAddressBarHeight;

  // The list lies beneath both bars.
  listLayer_ = view().add<engine::Group>();
  listLayer_->setName("index list layer");
  buildList(width);
  buildTitleBar(barHeight);
  buildAddressBar(width, height);

  // Only the case without a position loads here. With one, the load is left to
  // loadForFoundPosition() after the showing; loading here too would ask for the first page twice.
  if (!positionFound()) {
    address_->setText(address_->text() + kNoPosition);
    reload(std::nullopt);
  } else if (!knownNames().address) {
    address_->setText(app().gps()->placeText());
  }
}

void IndexScene::buildTitleBar(double barHeight) {
  const TitleBar bar = screens::buildTitleBar(app(), view(), "附近店家", TitleButton::Menu);
  const engine::Text* title = bar.title;
  count_ = view().add<engine::Text>("", engine::TextStyle{.size = 14, .color = kWhite});
  count_->setAnchor(0, 0.5);
  count_->setPosition(title->x() + title->width() + 2, barHeight / 2);
  count_->setName("index count");

  search_ = addTitleBarButton(view(), bar, 0, "images/search_w.png", "index search",
                              [this] { openSearch(); });
  filter_ = addTitleBarButton(view(), bar, 1, "images/ic_action_class.png", "index filter",
                              [this] { openFilter(); });
}

void IndexScene::buildAddressBar(double width, double height) {
  auto* bar = view().add<engine::Rect>(width, kAddressBarHeight, myapp().mainColor);
  bar->setAnchor(0, 0);
  bar->setPosition(0, height - kAddressBarHeight);
  bar->setName("index address bar");
  const double centreY = height - kAddressBarHeight / 2;
  auto* icon =
      view().add<engine::Image>("images/mylocation_w.png", kAddressIconSize, kAddressIconSize);
  icon->setPosition(6 + kAddressIconSize / 2, centreY);
  address_ =
      view().add<engine::Text>(myapp().address, engine::TextStyle{.size = 12, .color = kWhite});
  address_->setAnchor(0, 0.5);
  address_->setPosition(6 + kAddressIconSize + 4, centreY);
  address_->setName("index address");
}

void IndexScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) {
    app().closeAd();
    return;
  }
  // The mark starts as true, so the first showing does not bring the button itself; the list's
  // first answer does. Later showings find the mark cleared by hide().
  if (!sortButtonMark_) showSortButton();
  // Started at every completed showing, because the position may be found only later. locatedLoad_
  // lets just one of these calls load.
  after(
      kLocatedLoadDelayMs, [this] { loadForFoundPosition(); }, "index located load");
}

void IndexScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) sortButtonMark_ = false;
}

void IndexScene::loadForFoundPosition() {
  // The screen may have changed during the delay. Returning before locatedLoad_ is set leaves the
  // load to a later showing.
  if (!positionFound() || locatedLoad_ || !isCurrent()) return;
  address_->setText(app().gps()->placeText());
  reload(std::nullopt);
  locatedLoad_ = true;
}

bool IndexScene::positionFound() {
  services::GPS* gps = app().gps();
  return gps != nullptr && gps->find();
}

services::PlaceNames IndexScene::knownNames() {
  return positionFound() ? app().gps()->names() : services::PlaceNames{};
}

services::NearbyQuery IndexScene::nearbyQuery(bool firstPage) {
  // `sort` goes only with the first page after a sort choice.
  services::NearbyQuery query =
      app::nearbyQueryOf(myapp(), firstPage ? firstPageSort_ : std::nullopt);
  // firstPageSort_ keeps its value until the next reload() replaces it, so this test is what holds
  // the sort back from later pages.
  if (!firstPage) {
    query.name = firstPageName_;
    return query;
  }
  // `location` names the place found only when the geocoding gave it; an empty name lists
  // the nearest stores of every county.
  if (positionFound() && !knownNames().location()) query.name.clear();
  // Stored after the possible clearing above, so that later pages repeat an empty name too.
  firstPageName_ = query.name;
  return query;
}

void IndexScene::overlayBegan() {
  sortButtonMark_ = false;
}

void IndexScene::overlayEnded() {
  // A panel can also end while another screen is in front; the mark then stays cleared and the
  // next showing brings the button.
  if (destroyed() || !isCurrent()) return;
  app::releaseFocusIn(touch(), view());
  if (!sortButtonMark_) {
    showSortButton();
    // A further end without a beginning in between does not show the button again.
    sortButtonMark_ = true;
  }
}

void IndexScene::floatBtnCreate(bool flag) {
  sortButtonMark_ = flag;
}

void IndexScene::selectSort(int choice) {
  // Any choice other than 1 counts as rating, so sortIndex_ is always 1 or 2.
  sortIndex_ = choice == 1 ? 1 : 2;
  reload(sortIndex_ == 1 ? services::Sort::Distance : services::Sort::Rating);
}

void IndexScene::selectLevel() {
  after(
      kFilterReloadDelayMs, [this] { reload(std::nullopt); }, "index filter reload");
}

void IndexScene::openSearch() {
  app::openStoreSearch(app());
}

void IndexScene::openFilter() {
  showSelectType(app(), token(), {.selectLevel = [this] { selectLevel(); }});
}

void IndexScene::buildList(double width) {
  PagedList<services::StoreSummary>::Options options;
  options.view = listViewOptions(listTop_, width, listHeight_);
  options.view.bottomPadding = kListBottomSpace;
  options.name = "index list";
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::StoreList> handler) {
    // An empty page token marks the first page. The query is made here, at each request, and not
    // when the options are set up.
    return api().nearbyStores(nearbyQuery(pageToken.empty()), owner, pageToken, std::move(handler));
  };
  options.build = [this](const services::StoreList& held, std::size_t from,
                         engine::ScrollView& scroll) {
    StoreListModel::build(app(), from, held, scroll);
  };
  options.onFirstPage = [this](const services::StoreList& held) {
    // A sum of 37 gives " - 37筆". Without a sum the text is emptied, so the count of an earlier
    // list does not remain.
    count_->setText(held.sum ? " - " + std::to_string(*held.sum) + "筆" : "");
  };
  // Runs for failures as well, so the sort button is there even when no store could be loaded.
  options.onAnswer = [this](const std::optional<services::Failure>&) { showSortButton(); };
  list_.emplace(*this, *listLayer_, std::move(options));
}

void IndexScene::reload(std::optional<services::Sort> sort) {
  // The request goes out first; its answer fills the new, empty list.
  firstPageSort_ = sort;
  // firstPageSort_ has to be set before this call, since the list's request reads it through
  // nearbyQuery().
  list_->reload();
}

bool IndexScene::isCurrent() const {
  return manager().currentSceneName() == name();
}

void IndexScene::showSortButton() {
  if (!isCurrent()) return;
  showSortFloatBtn(app(), {.sortIndex = sortIndex_}, token(),
                   {.floatBtnCreate = [this](bool flag) { floatBtnCreate(flag); },
                    .selectSort = [this](int choice) { selectSort(choice); }});
}

}  // namespace qinghe::screens
