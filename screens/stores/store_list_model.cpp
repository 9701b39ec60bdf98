/*
 * Turns store records into cards: a frame with a pressable background, filled from the top down
 * with an optional closed-report line, the name, type badges, phone and address, and with star and
 * distance at the right. StoreListModel::build gives buildCards a callback that runs buildCard for
 * a record, and buildCard carries a running y from one row to the next. The frame, badge, contact
 * and distance helpers take their place as arguments, so they also work outside buildCard.
 */
#include "screens/stores/store_list_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/drawing.h"
#include "app/shell/openers.h"
#include "app/state/text_code.h"
#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "screens/paged_list.h"
#include "screens/stores/distance_text.h"

namespace qinghe::screens {

namespace {

constexpr double kPad = 12;
constexpr double kIconSize = 14;
constexpr double kIconGap = 4;
constexpr double kBadgeGap = 4;
constexpr double kBadgePadding = 5;
constexpr double kStarSize = 25;
constexpr std::size_t kNameLimit = 20;

const engine::Color kRed{1, 0, 0, 1};
const engine::Color kBlack90{0, 0, 0, 0.9};
const engine::Color kBlack70{0, 0, 0, 0.7};
const engine::Color kBlack{0, 0, 0, 1};
const engine::Color kWhite{1, 1, 1, 1};

using app::addText;

engine::Image* addIcon(engine::Group& group, const std::string& file, double y) {
  auto* icon = group.add<engine::Image>(file, kIconSize, kIconSize);
  icon->setAnchor(0, 0);
  icon->setPosition(kPad, y);
  icon->setAlpha(0.5);
  return icon;
}

}  // namespace

// x moves on past hidden badges too, so once one does not fit, the later ones are hidden as well.
// At width 320 the limit is 270: with badges 34 wide the sixth ends at 236 and shows, while the
// seventh would end at 274 and is hidden.
double addTypeBadgeRow(engine::Group& card, const std::vector<std::string>& types,
                       const app::Myapp& myapp, double width, double top) {
  auto* row = card.add<engine::Group>();
  row->setName("badges");
  double x = kPad;
  for (const TypeBadge& badge : typeBadges(types, myapp.typeList)) {
    const DrawnBadge drawn = addTypeBadge(*row, badge, myapp, x, top);
    drawn.setVisible(x + drawn.width <= width - StoreCardGeometry::kBadgeMargin);
    x += drawn.width + kBadgeGap;
  }
  return top + DrawnBadge::kHeight;
}

namespace {

void buildCard(app::App& app, engine::Group& cards, engine::ScrollView& scroll,
               const services::StoreSummary& store, std::size_t position) {
  const app::Myapp& myapp = app.myapp();
  const double width = StoreCardGeometry{cards.stage().contentWidth()}.width;
  // The key is copied into the handler, which runs on a later press, when the store reference may
  // be gone. app is held by reference and has to outlive the card.
  engine::Group* card = &addCardFrame(cards, scroll, StoreListModel::kCardName, position,
                                      [&app, key = store.key] { openStoreDetail(app, key); });

  double y = 8;
  if (const std::string closed = closedLine(store.closed2); !closed.empty()) {
    addText(*card, closed, {.size = 12, .color = kRed}, kPad, y)->setName("closed");
    y += 15;
  }
  // The wrap width keeps the name clear of the star: at width 320 the name ends by 12 + 246 = 258,
  // and the star starts at 283.
  auto* name = addText(*card, app::textCode::subString(store.name, kNameLimit),
                       {.size = 16, .color = kBlack90, .wrapWidth = width / 1.3}, kPad, y);
  name->setName("name");
  y += name->height() + 3;

  y = addTypeBadgeRow(*card, store.type, myapp, width, y) + 5;

  addContactRows(*card, store.phone, store.address, width, y);

  // Star and distance are placed from the card's top right corner, not from y, so a closed line
  // does not move them.
  const double starX = width - kPad - kStarSize / 2;
  const double starY = 8 + kStarSize / 2;
  card->add<engine::Image>("images/star_y.png", kStarSize, kStarSize)->setPosition(starX, starY);
  auto* number = card->add<engine::Text>(std::to_string(starNumber(store.score)),
                                         engine::TextStyle{.size = 12, .color = kBlack});
  number->setPosition(starX, starY + 1);
  number->setName("star");

  addDistanceLine(*card, store.distance, width, starY + kStarSize / 2 + 3);
}

}  // namespace

engine::Group& addCardFrame(engine::Group& cards, engine::ScrollView& scroll, const char* name,
                            std::size_t position, std::function<void()> onPress) {
  const StoreCardGeometry geometry{cards.stage().contentWidth()};
  auto* card = cards.add<engine::Group>();
  card->setName(name);
  // Position counts from 1; 0 would wrap round in cardTop. At width 320 cards are 128 high, so
  // position 3 lies at 10 + 2 * 128 = 266.
  card->setPosition(0, geometry.cardTop(position));

  auto* bg = card->add<engine::Image>("images/cardbg.png", geometry.width, geometry.cardHeight());
  bg->setAnchor(0, 0);
  bg->setHitTest(engine::HitTest::Always);
  // The card keeps a touch until it moves past the slop, then the scroll view takes it.
  bg->setTouchListener(
      engine::pressListener(*bg, {.scrollView = &scroll, .onPress = std::move(onPress)}));
  return *card;
}

void addDistanceLine(engine::Group& card, double metres, double width, double top) {
  const std::string distance = distanceText(metres);
  if (distance.empty()) return;
  auto* d = card.add<engine::Text>(distance, engine::TextStyle{.font = engine::kSystemFont,
                                                               .size = 10,
                                                               .color = kBlack70,
                                                               .align = engine::TextAlign::Right});
  d->setAnchor(1, 0);
  d->setPosition(width - kPad, top);
  d->setName("distance");
}

void addContactRows(engine::Group& card, const std::string& phone, const std::string& address,
                    double width, double top) {
  addIcon(card, "images/phone_g.png", top);
  const std::string shown = phone.empty() ? app::texts::notFilledIn() : phone;
  addText(card, shown, {.size = 12, .color = kBlack70}, kPad + kIconSize + kIconGap, top)
      ->setName("phone");
  const double y = top + kIconSize + 3;
  addIcon(card, "images/location_g.png", y);
  // The text starts at 30, so this wrap width leaves another 30 free at the right: 260 of 320 for
  // the text.
  addText(card, address, {.size = 12, .color = kBlack70, .wrapWidth = width - 60},
          kPad + kIconSize + kIconGap, y)
      ->setName("address");
}

std::size_t kindColourNumber(std::size_t position) {
  return (position % kKindColours) + 1;
}

void DrawnBadge::setVisible(bool visible) const {
  box->setVisible(visible);
  label->setVisible(visible);
}

DrawnBadge addTypeBadge(engine::Group& group, const TypeBadge& badge, const app::Myapp& myapp,
                        double x, double y) {
  DrawnBadge out;
  // The box is added before the label so that the text lies on top, and gets its width only once
  // the text has been measured: a text 24 wide makes a box of 34.
  out.box = group.add<engine::Rect>(0, DrawnBadge::kHeight);
  out.label = group.add<engine::Text>(badge.text, engine::TextStyle{.size = 12, .color = kWhite});
  out.width = out.label->textWidth() + 2 * kBadgePadding;
  out.box->setSize(out.width, DrawnBadge::kHeight);
  out.box->setAnchor(0, 0);
  out.box->setPosition(x, y);
  out.box->setCornerRadius(3);
  if (badge.colour >= 1 && badge.colour <= myapp.kindColor.size())
    out.box->setFill(myapp.kindColor(badge.colour));
  out.label->setPosition(x + out.width / 2, y + DrawnBadge::kHeight / 2);
  return out;
}

std::vector<TypeBadge> typeBadges(const std::vector<std::string>& types,
                                  const app::OneBased<std::string>& typeList) {
  std::vector<TypeBadge> badges;
  for (const std::string& type : types) {
    // With a typeList of A, B, C, the types C, X, A give C in colour 4 and A in colour 2, and X
    // gives no badge. The loop does not stop at a match, so a name listed twice gives two badges.
    for (std::size_t j = 1; j <= typeList.size(); ++j) {
      const std::string& listed = typeList(j);
      if (type == listed) badges.push_back({type, kindColourNumber(j)});
    }
  }
  return badges;
}

int starNumber(double score) {
  // Casting NaN or infinity to int is undefined, so both become 0 here. Of the finite scores, 4.5
  // and 7.3 give 5 and -2 gives 0.
  if (!std::isfinite(score)) return 0;
  return static_cast<int>(std::clamp(std::round(score), 0.0, 5.0));
}

std::string closedLine(std::int64_t closed2) {
  if (closed2 <= 0) return "";
  return "舉報歇業" + std::to_string(closed2) + "次";
}

engine::Group* StoreListModel::build(app::App& app, std::size_t drawn,
                                     const services::StoreList& list, engine::ScrollView& scroll) {
  // n becomes the card's position and so its top, which is why it counts over the whole list: with
  // drawn at 20, the first new card is number 21.
  return buildCards(list, drawn, scroll,
                    [&](engine::Group& cards, const auto& store, std::size_t n) {
                      buildCard(app, cards, scroll, store, n);
                    });
}

}  // namespace qinghe::screens
