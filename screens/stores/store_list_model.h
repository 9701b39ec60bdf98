#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/state/myapp.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"
#include "services/envelopes.h"

namespace qinghe::app {
class App;
}

namespace qinghe::screens {

// Where a card lies and how tall it is, for a screen of the given width.
struct StoreCardGeometry {
  // Space above the first card.
  static constexpr double kTop = 10;
  // Badges that would end further right than width - kBadgeMargin are hidden.
  static constexpr double kBadgeMargin = 50;

  double width = 320;

  double cardHeight() const { return width * 0.4; }
  // Top of the card of the record at position (from 1, over the whole list).
  double cardTop(std::size_t position) const {
    return kTop + static_cast<double>(position - 1) * cardHeight();
  }
};

// One type badge: the store's type text in the colour of the listed type it contains.
struct TypeBadge {
  std::string text;
  // Entry of `kindColor`, from 1.
  std::size_t colour = 1;
};

// How many colours `kindColor` holds.
inline constexpr std::size_t kKindColours = 9;

// The entry of `kindColor` (from 1) of the type at position (from 1) in typeList:
// (position mod 9) + 1, so position 1 ("所有分類") takes colour 2 and position 9 colour 1.
std::size_t kindColourNumber(std::size_t position);

// The badges of a store, in the order they are made: for each of its types, in order, and
// each entry of typeList equal to it, one badge showing the type in that entry's
// kindColourNumber. A type that only contains a listed one (蛋奶素 and 奶素) is not it.
std::vector<TypeBadge> typeBadges(const std::vector<std::string>& types,
                                  const app::OneBased<std::string>& typeList);

// The drawing of one type badge: its text (white, size 12) on a rounded box in its colour.
struct DrawnBadge {
  engine::Rect* box = nullptr;
  engine::Text* label = nullptr;
  double width = 0;
  static constexpr double kHeight = 18;

  void setVisible(bool visible) const;
};

// Adds badge to group with its box's top-left corner at (x, y); the box is as wide as the
// text plus a margin each side. Store cards and the store page draw their badges with it.
DrawnBadge addTypeBadge(engine::Group& group, const TypeBadge& badge, const app::Myapp& myapp,
                        double x, double y);

// Adds the type badges of types to card as one row at top, from the left padding of a card
// of the given width; badges that would end past width - kBadgeMargin are made but hidden.
// Returns the row's bottom.
double addTypeBadgeRow(engine::Group& card, const std::vector<std::string>& types,
                       const app::Myapp& myapp, double width, double top);

// Adds a card's phone row ("未填寫" for an empty phone) and, below it, its address row, from
// top; address is shown as given.
void addContactRows(engine::Group& card, const std::string& phone, const std::string& address,
                    double width, double top);

// The frame every store card starts from: a group called name at the place of the card at
// position (from 1) in cards, holding the card's background. A released tap on the background
// runs onPress (nothing when empty); a touch that moves more than engine::kDragSlop is handed to
// scroll.
engine::Group& addCardFrame(engine::Group& cards, engine::ScrollView& scroll, const char* name,
                            std::size_t position, std::function<void()> onPress);

// A card's distance (distanceText), right-aligned at the right padding of a card of the given
// width with its top at top, named "distance"; nothing when the text is empty.
void addDistanceLine(engine::Group& card, double metres, double width, double top);

// The whole number on a card's star: the record's score, rounded and kept within 0 to 5.
int starNumber(double score);

// The closed-report line of a card; "" when closed2 is 0 or less.
std::string closedLine(std::int64_t closed2);

// Builds the cards of a store list into a scroll view. Keeps no state between calls.
//
// build() makes the cards of the records of list.result from position drawn + 1 to the
// end and returns them as one group inside scroll's content, each card placed by its
// position in the whole list; earlier cards are not touched. An empty result shows
// "查無資料" in the middle of the scroll view instead (showNoData) and returns null; a
// later page without records adds nothing and returns null.
//
// A released tap on a card opens `store_detail` (200 ms fade) with `key` = the record's
// `_key` and `page` = the name of the screen showing the list; a touch that moves more
// than engine::kDragSlop units is handed to the scroll view and opens nothing. Cards are named
// kCardName so screens and tests can find them.
class StoreListModel {
 public:
  static constexpr const char* kCardName = "storeCard";

  static engine::Group* build(app::App& app, std::size_t drawn, const services::StoreList& list,
                              engine::ScrollView& scroll);
};

}  // namespace qinghe::screens
