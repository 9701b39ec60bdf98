/*
 * Draws one card per proposed store and supplies the sample record used when there are none. build
 * leaves the walk over the list to buildCards and gives it buildCard as the step for a single
 * store. Within a card the state frame is drawn first, because its left edge limits the name and
 * its bottom places the distance; the other rows follow a running y.
 */
#include "screens/store/user_add_store_list_model.h"

#include <functional>
#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/drawing.h"
#include "app/shell/openers.h"
#include "app/state/text_code.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/paged_list.h"
#include "screens/stores/store_list_model.h"

namespace qinghe::screens {

namespace {

constexpr double kPad = 12;
constexpr double kStateSize = 12;
constexpr double kStatePadX = 5;
constexpr double kStatePadY = 2;
constexpr double kStateGap = 6;
constexpr double kTop = 8;
constexpr double kNameSize = 16;
constexpr double kMinNameSize = 11;
constexpr const char* kDateLabel = "更新日期：";
constexpr const char* kUnderReview = "審核中";

const engine::Color kBlack90{0, 0, 0, 0.9};

using app::addText;

// The state "審核中" in a thin frame, its top-right corner at (right, top); returns the
// frame's left edge and bottom.
std::pair<double, double> addState(engine::Group& card, engine::Color red, double right,
                                   double top) {
  // The frame starts with no size because it is fitted to the label, which has to be measured
  // first. A label 36 wide gives a frame of 36 + 2 * 5 = 46.
  auto* frame = card.add<engine::Rect>(0, 0, engine::Color{0, 0, 0, 0});
  auto* label =
      card.add<engine::Text>(kUnderReview, engine::TextStyle{.size = kStateSize, .color = red});
  label->setName("state");
  const double w = label->textWidth() + 2 * kStatePadX;
  const double h = label->height() + 2 * kStatePadY;
  frame->setSize(w, h);
  frame->setStroke(red, 1);
  frame->setAnchor(1, 0);
  frame->setPosition(right, top);
  label->setPosition(right - w / 2, top + h / 2);
  return {right - w, top + h};
}

// A cut name can still be wider than the room beside the state: it is drawn smaller
// rather than wrapped, so the card keeps its rows.
void fitOnOneLine(engine::Text& text, double room) {
  double size = text.style().size;
  // Goes from 16 down to 11 in steps of 0.5, so it ends after ten steps at most. At 11 the text
  // may still be wider than room.
  while (text.textWidth() > room && size > kMinNameSize) {
    size -= 0.5;
    text.setFontSize(size);
  }
}

void buildCard(app::App& app, engine::Group& cards, engine::ScrollView& scroll,
               const services::UserAddedStore& store, std::size_t position) {
  const app::Myapp& myapp = app.myapp();
  const double width = StoreCardGeometry{cards.stage().contentWidth()}.width;
  const engine::Color red = myapp.mainColor3;

  // The sample card takes touches like the others but opens nothing.
  std::function<void()> open;
  // The key is copied into the callback because the sample's list is gone once its card is built.
  // app is held by reference and must outlive the cards.
  if (store.key != UserAddStoreListModel::kSampleKey)
    open = [&app, key = store.key] { app::openStoreDetail(app, key); };
  engine::Group* card =
      &addCardFrame(cards, scroll, UserAddStoreListModel::kCardName, position, std::move(open));

  const auto [stateLeft, stateBottom] = addState(*card, red, width - kPad, kTop);
  double y = kTop;
  addText(*card, kDateLabel + store.createdat, {.size = 10, .color = red}, kPad, y)
      ->setName("date");
  y += 15;
  auto* name =
      addText(*card, app::textCode::subString(store.name, UserAddStoreListModel::kNameLimit),
              {.size = kNameSize, .color = kBlack90}, kPad, y);
  name->setName("name");
  // With the frame's left edge at 302, the name may be 302 - 6 - 12 = 284 wide. This has to
  // precede the next line, as a smaller font can change the height that is read there.
  fitOnOneLine(*name, stateLeft - kStateGap - kPad);
  y += name->height() + 3;

  y = addTypeBadgeRow(*card, store.type, myapp, width, y) + 5;

  addContactRows(*card, store.phone,
                 app::textCode::subString(store.address, UserAddStoreListModel::kAddressLimit),
                 width, y);

  // Placed from the frame's bottom and not from y, so the length of the rows on the left does not
  // move it.
  addDistanceLine(*card, store.distance, width, stateBottom + 3);
}

}  // namespace

services::UserAddedStore sampleUserAddedStore() {
  const services::json::Json record = {
      {"_key", UserAddStoreListModel::kSampleKey},
      {"type", {"西式", "中式", "火鍋", "簡餐", "小吃"}},
      {"name", "晨露蔬食園 (範例店家)"},
      {"phone", ""},
      {"address", "高雄市左營區博愛二路100號"},
      {"distance", 0},
      {"createdat", "2016-01-01 00:00:00"},
      {"item", ""},
      {"q", "22.667+120.3034"},
      {"score", 0},
      {"scoresum", 0},
      {"closed2", 0},
      {"mname", ""},
      {"createdby", "1000000000000000001"},
  };
  // Going through the parser gives the sample the same type as a loaded record, so buildCard needs
  // no separate path for it beyond the key test.
  return services::parseStoreSummary(record);
}

engine::Group* UserAddStoreListModel::build(app::App& app, std::size_t drawn,
                                            const services::UserAddedList& list,
                                            engine::ScrollView& scroll) {
  return buildCards(list, drawn, scroll,
                    [&](engine::Group& cards, const auto& store, std::size_t n) {
                      buildCard(app, cards, scroll, store, n);
                    });
}

}  // namespace qinghe::screens
