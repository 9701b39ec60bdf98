#include "screens/stores/search_input.h"

#include <utility>

#include "app/shell/openers.h"
#include "app/state/text_code.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/native/native_ui.h"
#include "engine/native/scene_link.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"
#include "services/endpoints.h"

namespace qinghe::screens {

namespace {

constexpr const char* kPlaceholder = "請輸入店家名稱";
constexpr const char* kAddStoreOffer = "要新增店家嗎？";
const engine::Color kBarGrey{0, 0, 0, 0.1};
constexpr double kOfferGap = 36;
constexpr double kOfferSize = 16;

}  // namespace

void SearchInputScene::create(const engine::SceneParams&) {
  addToBack();
  const double width = stage().contentWidth();
  const double barHeight = titleBarHeight(stage());
  listLayer_ = view().add<engine::Group>();
  listLayer_->setName("search list layer");
  buildList(barHeight, width, stage().contentHeight() - barHeight);
  buildTitleBar();

  // The field follows the scene: hidden while it hides or an overlay covers it, removed with it.
  engine::linkScene(app().native(), *this);
  engine::TextInputOptions options;
  options.place = {.x = (kTitleButtonTapWidth + (width - barHeight)) / 2,
                   .y = barHeight / 2,
                   .width = width - barHeight - kTitleButtonTapWidth,
                   .height = barHeight - 6,
                   .owner = token(),
                   .screen = &view()};
  options.placeholder = kPlaceholder;
  options.textSize = kFieldTextSize;
  options.background = engine::Background::Off;
  options.autocorrect = engine::Autocorrect::Off;
  options.returnKey = engine::ReturnKey::Done;
  field_ = app().native().addTextField(options);
  field_->setListener([this](const engine::TextInputEvent& e) { onFieldEvent(e); });
}

void SearchInputScene::buildTitleBar() {
  const TitleBar bar =
      screens::buildTitleBar(app(), view(), "", TitleButton::Back, [this] { app().backPrePage(); });
  bar.bar->setFill(kBarGrey);
  clear_ = addTitleBarButton(view(), bar, 0, "images/close_w.png", "search clear",
                             [this] { onClear(); });
  setClearShown(false);

  const app::VerticalGradient& paint = myapp().shadowPaint;
  auto* shade = view().add<engine::Rect>(stage().contentWidth(), kShadeHeight,
                                         engine::Paint::gradient(paint.top, paint.bottom));
  shade->setAnchor(0, 0);
  shade->setPosition(0, bar.height);
  shade->setName("search shade");
}

void SearchInputScene::buildList(double top, double width, double height) {
  PagedList<services::StoreSummary>::Options options;
  options.view.top = top;
  options.view.width = width;
  options.view.height = height;
  options.view.scrollBar = engine::ScrollBar::Hidden;
  options.name = "search list";
  options.empty = EmptyList::Builder;
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::StoreList> handler) {
    return api().searchStores(services::SearchQuery::fromMyapp(myapp(), searched_), owner,
                              pageToken, std::move(handler));
  };
  options.build = [this](const services::StoreList& held, std::size_t from,
                         engine::ScrollView& scroll) { buildResults(held, from, scroll); };
  list_.emplace(*this, *listLayer_, std::move(options));
}

void SearchInputScene::buildResults(const services::StoreList& held, std::size_t from,
                                    engine::ScrollView& scroll) {
  if (held.result.empty()) {
    showNoData(scroll);
    addStoreOffer(scroll);
    return;
  }
  StoreListModel::build(app(), from, held, scroll);
}

void SearchInputScene::addStoreOffer(engine::ScrollView& scroll) {
  const engine::Color link = myapp().mainColor1;
  auto* button = scroll.content().add<engine::Button>(engine::ButtonOptions{
      .scrollView = &scroll, .onPress = [this] { app::openAddStore(app()); }});
  button->setName("search add store");
  auto* text = button->add<engine::Text>(kAddStoreOffer,
                                         engine::TextStyle{.size = kOfferSize, .color = link});
  text->setAnchor(0, 0);
  text->setPosition(0, 0);
  const double w = text->textWidth();
  const double h = text->height();
  auto* underline = button->add<engine::Rect>(w, 1, link);
  underline->setAnchor(0, 0);
  underline->setPosition(0, h + 1);
  button->area().setSize(w, h + 4);
  button->setPosition((scroll.width() - w) / 2, scroll.height() / 2 + kOfferGap - h / 2);
}

void SearchInputScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) {
    app().closeAd();
    return;
  }
  app().native().setFocus(field_);
}

const services::StoreList* SearchInputScene::heldList() const {
  const auto& held = list_->held();
  return held && !held->result.empty() ? &*held : nullptr;
}

void SearchInputScene::onFieldEvent(const engine::TextInputEvent& event) {
  switch (event.phase) {
    case engine::EditPhase::Began:
      editing_ = true;
      break;
    case engine::EditPhase::Ended:
      editing_ = false;
      break;
    case engine::EditPhase::Editing:
      if (editing_) list_->clear();
      setClearShown(!event.text.empty());
      if (app::textCode::countStringLen(event.text) > kMaxChars)
        field_->setText(accepted_);
      else
        accepted_ = event.text;
      break;
    case engine::EditPhase::Submitted:
      app().native().clearFocus();
      if (!field_->text().empty()) search();
      break;
  }
}

void SearchInputScene::onClear() {
  app().native().setFocus(field_);
  field_->setText("");
  accepted_.clear();
  setClearShown(false);
  list_->clear();
}

void SearchInputScene::setClearShown(bool shown) {
  // A hidden button takes no touches.
  clear_->setVisible(shown);
}

void SearchInputScene::search() {
  searched_ = field_->text();
  list_->reload();
}

}  // namespace qinghe::screens
