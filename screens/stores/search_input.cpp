/*
 * Runs a store search by name and shows its answer page by page. The search bar drives the paged
 * list: an edit clears it, and a confirmed text is stored in searched_ before the list reloads.
 * The list's request callback then reads searched_, and its build callback draws either store
 * cards or, for an empty answer, the message with the add-store link. The bar also follows the
 * scene through show, hide and destroy.
 */
#include "screens/stores/search_input.h"

#include <utility>

#include "app/shell/openers.h"
#include "app/shell/service_inputs.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"
#include "services/endpoints.h"

namespace qinghe::screens {

namespace {

constexpr const char* kPlaceholder = "請輸入店家名稱";
constexpr const char* kAddStoreOffer = "要新增店家嗎？";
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
  // The bar's callbacks use list_ without a test, so buildList has to run before the bar exists
  // and can report an edit or a search.
  bar_.emplace(*this, SearchBar::Options{.placeholder = kPlaceholder,
                                         .name = "search",
                                         .shadeHeight = kShadeHeight,
                                         .onBack = [this] { app().backPrePage(); },
                                         .onDrop = [this] { list_->clear(); },
                                         .onSearch =
                                             [this](const std::string& text) {
                                               // Set before the reload, because the request reads
                                               // searched_ and not the text passed here; the other
                                               // order could search for the previous text.
                                               searched_ = text;
                                               list_->reload();
                                             }});
}

void SearchInputScene::buildList(double top, double width, double height) {
  PagedList<services::StoreSummary>::Options options;
  options.view.top = top;
  options.view.width = width;
  options.view.height = height;
  options.view.scrollBar = engine::ScrollBar::Hidden;
  options.name = "search list";
  // This lets an empty answer reach buildResults, whose first branch depends on it to show the
  // message and the link.
  options.empty = EmptyList::Builder;
  // Nothing found is the whole answer: the offer stays and no page follows.
  options.emptyFirstPageEnds = true;
  options.request = [this](std::string_view pageToken, engine::Token owner,
                           services::BackendApi::Handler<services::StoreList> handler) {
    // Later pages read searched_ too, so they ask for the same text as the first page until
    // another search is confirmed.
    return api().searchStores(app::searchQueryOf(myapp(), searched_), owner, pageToken,
                              std::move(handler));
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
  // The touch area is taller than the text so that it takes in the underline: with a text height
  // of 20 the line runs from 21 to 22 and the area ends at 24.
  button->area().setSize(w, h + 4);
  // Centres the text across the list and puts its middle kOfferGap below the list's middle. In a
  // list 400 high with a text height of 20, y is 200 + 36 - 10 = 226, so the text's middle lies at
  // 236.
  button->setPosition((scroll.width() - w) / 2, scroll.height() / 2 + kOfferGap - h / 2);
}

void SearchInputScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase == engine::Phase::Will) {
    app().closeAd();
    return;
  }
  // Reached once the Will phase is past, so the field is not activated while the screen is still
  // coming in.
  bar_->show();
}

void SearchInputScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) bar_->hide();
}

void SearchInputScene::destroy() {
  bar_->destroy();
}

// Null stands for both no answer and an empty one. The pointer leads into the list's own storage,
// so fetch it again after a reload or a clear.
const services::StoreList* SearchInputScene::heldList() const {
  const auto& held = list_->held();
  return held && !held->result.empty() ? &*held : nullptr;
}

}  // namespace qinghe::screens
