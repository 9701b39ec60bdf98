#include "screens/store/user_add_list.h"

#include <utility>

#include "app/shell/openers.h"
#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "screens/store/user_add_store_list_model.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

constexpr double kAddIconSize = 24;

}  // namespace

void UserAddListScene::create(const engine::SceneParams&) {
  addToBack();
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const double barHeight = titleBarHeight(stage());
  listLayer_ = view().add<engine::Group>();
  listLayer_->setName("user add list layer");
  buildList(barHeight, width, height - barHeight);
  buildTitleBar(app(), view(), app::texts::underReviewTitle(), TitleButton::Menu);
  buildAddButton(width, height);
  // buildList has to run before this, since it is what fills list_.
  list_->reload();
}

void UserAddListScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) app().closeAd();
}

void UserAddListScene::buildList(double top, double width, double height) {
  PagedList<services::UserAddedStore>::Options options;
  options.view.top = top;
  options.view.width = width;
  options.view.height = height;
  options.view.scrollBar = engine::ScrollBar::Hidden;
  // The button takes 56 + 16 = 72 from the bottom edge, so a space of 80 lets the last card scroll
  // clear of it.
  options.view.bottomPadding = kListBottomSpace;
  options.name = "user add list";
  options.empty = EmptyList::Builder;
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::UserAddedList> handler) {
    return api().userAddedStores(owner, pageToken, std::move(handler));
  };
  options.build = [this](const services::UserAddedList& held, std::size_t from,
                         engine::ScrollView& scroll) { buildCards(held, from, scroll); };
  list_.emplace(*this, *listLayer_, std::move(options));
}

void UserAddListScene::buildCards(const services::UserAddedList& held, std::size_t from,
                                  engine::ScrollView& scroll) {
  // The sample goes into a list of its own, so held stays empty and heldList() does not report it.
  if (held.result.empty()) {
    services::UserAddedList sample;
    sample.result.push_back(sampleUserAddedStore());
    sample_ = UserAddStoreListModel::build(app(), 0, sample, scroll);
    return;
  }
  // Records of a page after an empty first one take the sample card's place.
  if (sample_ != nullptr) {
    sample_->removeSelf();
    // The pointer is cleared together with the card, because showsSample() and the next call both
    // go by it.
    sample_ = nullptr;
  }
  // from is passed on as the number of records already drawn, so only the later ones get cards.
  UserAddStoreListModel::build(app(), from, held, scroll);
}

void UserAddListScene::buildAddButton(double width, double height) {
  add_ = view().add<engine::Button>(engine::ButtonOptions{
      .width = kFloatButtonSize, .height = kFloatButtonSize, .onPress = [this] {
        app::openAddStore(app());
      }});
  add_->setName("user add button");
  // On a width of 360 the left edge is 360 - 16 - 56 = 288.
  add_->setPosition(width - kFloatButtonMargin - kFloatButtonSize,
                    height - kFloatButtonMargin - kFloatButtonSize);
  const double c = kFloatButtonSize / 2;
  add_->add<engine::Image>("images/floatBtn.png", kFloatButtonSize, kFloatButtonSize)
      ->setPosition(c, c);
  add_->add<engine::Image>("images/add_w.png", kAddIconSize, kAddIconSize)->setPosition(c, c);
  // The round button flashes over its picture.
  add_->area().setCornerRadius(c);
  // The pictures were added after the button's own area, so it has to be raised above them.
  add_->area().toFront();
}

}  // namespace qinghe::screens
