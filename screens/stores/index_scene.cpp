#include "screens/stores/index_scene.h"

#include <functional>
#include <utility>

#include "app/shell/touch_listeners.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "screens/stores/select_type.h"
#include "screens/stores/sort_float_btn.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

constexpr double kButtonIconSize = 24;
constexpr double kAddressIconSize = 12;
const engine::Color kWhite{1, 1, 1, 1};
constexpr const char* kNoPosition = " (定位失敗)";

void releaseFocusIn(engine::TouchDispatcher& touch, const engine::DisplayObject& obj) {
  touch.releaseFocusOf(&obj);
  if (obj.kind() != engine::DisplayObject::Kind::Group &&
      obj.kind() != engine::DisplayObject::Kind::Container)
    return;
  const auto& group = static_cast<const engine::Group&>(obj);
  for (std::size_t i = 0; i < group.numChildren(); ++i)
    releaseFocusIn(touch, *group.child(i));
}

}  // namespace

void IndexScene::create(const engine::SceneParams&) {
  addToBack();
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const double barHeight = titleBarHeight(stage());
  listTop_ = barHeight;
  listHeight_ = height - barHeight - kAddressBarHeight;

  // The list lies beneath both bars.
  listLayer_ = view().add<engine::Group>();
  listLayer_->setName("index list layer");
  newList();
  buildTitleBar(width, barHeight);
  buildAddressBar(width, height);

  if (!positionFound()) {
    address_->setText(address_->text() + kNoPosition);
    request(Page::First, std::nullopt);
  }
}

void IndexScene::buildTitleBar(double width, double barHeight) {
  const TitleBar bar = screens::buildTitleBar(app(), view(), "附近店家", TitleButton::Menu);
  const engine::Text* title = bar.title;
  count_ = view().add<engine::Text>("", engine::TextStyle{.size = 14, .color = kWhite});
  count_->setAnchor(0, 0.5);
  count_->setPosition(title->x() + title->width() + 2, barHeight / 2);
  count_->setName("index count");

  search_ = addBarButton(width, barHeight, "images/search_w.png", "index search",
                         &IndexScene::openSearch);
  filter_ = addBarButton(width - barHeight, barHeight, "images/ic_action_class.png", "index filter",
                         &IndexScene::openFilter);
}

engine::Group* IndexScene::addBarButton(double right, double barHeight, const std::string& icon,
                                        const std::string& name, void (IndexScene::*action)()) {
  auto* button = view().add<engine::Group>();
  button->setName(name);
  auto* area = button->add<engine::Rect>(barHeight, barHeight, engine::Color{1, 1, 1, 0.5});
  area->setAnchor(0, 0);
  area->setPosition(right - barHeight, 0);
  area->setAlpha(0);
  area->setHitTest(engine::HitTest::Always);
  auto* image = button->add<engine::Image>(icon, kButtonIconSize, kButtonIconSize);
  image->setPosition(right - barHeight / 2, barHeight / 2);
  area->setTouchListener(app::onRelease(area, [this, area, action] {
    area->setAlpha(1);
    after(
        kFlashMs, [area] { area->setAlpha(0); }, "index button flash");
    (this->*action)();
  }));
  return button;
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
  if (!sortButtonMark_) showSortButton();
  after(
      kLocatedLoadDelayMs, [this] { loadForFoundPosition(); }, "index located load");
}

void IndexScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) sortButtonMark_ = false;
}

void IndexScene::loadForFoundPosition() {
  if (!positionFound() || locatedLoad_ || !isCurrent()) return;
  const app::Myapp& state = myapp();
  address_->setText(state.county + state.towns + state.address);
  reload(std::nullopt);
  locatedLoad_ = true;
}

bool IndexScene::positionFound() {
  services::GPS* gps = app().gps();
  return gps != nullptr && gps->find();
}

void IndexScene::overlayBegan() {
  sortButtonMark_ = false;
}

void IndexScene::overlayEnded() {
  if (destroyed() || !isCurrent()) return;
  releaseFocusIn(touch(), view());
  if (!sortButtonMark_) {
    showSortButton();
    sortButtonMark_ = true;
  }
}

void IndexScene::floatBtnCreate(bool flag) {
  sortButtonMark_ = flag;
}

void IndexScene::selectSort(int choice) {
  sortIndex_ = choice == 1 ? 1 : 2;
  reload(sortIndex_ == 1 ? services::Sort::Distance : services::Sort::Rating);
}

void IndexScene::selectLevel() {
  after(
      kFilterReloadDelayMs, [this] { reload(std::nullopt); }, "index filter reload");
}

void IndexScene::openSearch() {
  app().gotoScene("search_input", {engine::Effect::Fade, kFadeMs});
}

void IndexScene::openFilter() {
  showSelectType(app());
}

void IndexScene::newList() {
  if (scroll_ != nullptr) scroll_->removeSelf();
  engine::ScrollViewOptions options;
  options.left = 0;
  options.top = listTop_;
  options.width = stage().contentWidth();
  options.height = listHeight_;
  options.bounce = engine::Bounce::On;
  options.scrollBar = engine::ScrollBar::Hidden;
  options.bottomPadding = kListBottomSpace;
  options.listener = [this](const engine::ScrollEvent& e) { onScroll(e); };
  scroll_ = listLayer_->add<engine::ScrollView>(tweens(), options);
  scroll_->setName("index list");
}

void IndexScene::reload(std::optional<services::Sort> sort) {
  // The request goes out first; its answer fills the new, empty list.
  request(Page::First, sort);
  held_.reset();
  newList();
}

void IndexScene::request(Page page, std::optional<services::Sort> sort) {
  if (running_ != 0) {
    api().cancel(running_);
    running_ = 0;
  }
  app().showLoading();
  const std::string token = page == Page::Next && held_ ? held_->nextPageToken : std::string();
  running_ = api().nearbyStores(
      services::NearbyQuery::fromMyapp(myapp(), sort), this->token(), token,
      [this](services::Result<services::StoreList> answer) { onAnswer(std::move(answer)); });
}

void IndexScene::onAnswer(services::Result<services::StoreList> page) {
  running_ = 0;
  app().hideLoading();
  if (page) {
    if (!held_) {
      held_ = std::move(*page);
      count_->setText(held_->sum ? " - " + std::to_string(*held_->sum) + "筆" : "");
      StoreListModel::build(app(), 0, *held_, *scroll_);
    } else {
      const std::size_t drawn = held_->append(std::move(*page));
      StoreListModel::build(app(), drawn, *held_, *scroll_);
    }
  }
  showSortButton();
}

void IndexScene::onScroll(const engine::ScrollEvent& event) {
  if (!event.limitReached || event.direction != engine::ScrollDirection::Up) return;
  if (!held_ || !held_->hasNextPage() || running_ != 0) return;
  request(Page::Next, std::nullopt);
}

bool IndexScene::isCurrent() const {
  return manager().currentSceneName() == name();
}

void IndexScene::showSortButton() {
  if (!isCurrent()) return;
  showSortFloatBtn(app(), sortIndex_);
}

}  // namespace qinghe::screens
