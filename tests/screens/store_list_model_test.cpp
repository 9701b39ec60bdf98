/*
 * Checks the store list cards from the text rules up to touch behaviour. The first tests call the
 * pure helpers for distance, type badges and star score with plain values. The fixture tests then
 * enter a small scene with one scroll view, parse JSON records into a store list, have the model
 * build cards into that view, and inspect the resulting display tree or send touches to it. Cards
 * from successive builds pile up in the same view, so later checks pick a card by its build order.
 */
#include "screens/stores/store_list_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/stores/distance_text.h"
#include "services/envelopes.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::ScreenFixture;
using testing::StoreJson;

// Digits are cut, not rounded: 1999 gives 1.9 and 99999 gives 99.9. A zero decimal is dropped, so
// 10040 reads 10, and at 100500 the decimal is gone altogether. Below 1000 the metres are shown as
// given, fractions included, while zero and negative distances give an empty text.
TEST(DistanceText, FollowsTheMetreAndKilometreRules) {
  struct Case {
    double metres;
    const char* text;
  };
  const Case cases[] = {
      {999, "999公尺"},
      {1000, "1公里"},
      {1234, "1.2公里"},
      {1999, "1.9公里"},
      {10000, "10公里"},
      {123456, "123公里"},
      {0, ""},
      {-3, ""},
      {523, "523公尺"},
      {0.5, "0.5公尺"},
      {12345, "12.3公里"},
      {10400, "10.4公里"},
      {10040, "10公里"},
      {99999, "99.9公里"},
      {100500, "100公里"},
      {1234567, "1234公里"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(distanceText(c.metres), c.text) << c.metres;
}

// The colour number is the one-based list position plus one: 蛋奶素 at position 2 gets 3 and 素 at
// position 4 gets 5.
TEST(TypeBadges, MatchByEqualityWithTheColourAfterTheListPosition) {
  const app::OneBased<std::string> typeList = {"所有分類", "蛋奶素", "奶素", "素"};
  const auto badges = typeBadges({"蛋奶素", "素"}, typeList);
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[0].text, "蛋奶素");
  EXPECT_EQ(badges[0].colour, 3u);
  EXPECT_EQ(badges[1].text, "素");
  EXPECT_EQ(badges[1].colour, 5u);

  // Containing a listed type is not being it.
  EXPECT_TRUE(typeBadges({"純素食"}, typeList).empty());
  EXPECT_TRUE(typeBadges({"葷食"}, typeList).empty());
  EXPECT_TRUE(typeBadges({}, typeList).empty());
}

// The expected values follow position % 9 + 1, so position 8 gives 9, position 9 starts again at 1
// and position 10 gives 2. Colour 0 never results. The leading 所有分類 entry counts as position 1 and
// matches like the others.
TEST(TypeBadges, ColoursWrapAfterNineEntries) {
  const app::OneBased<std::string> typeList = {"所有分類", "a", "b", "c", "d",
                                               "e",        "f", "g", "h", "i"};
  const auto first = typeBadges({"所有分類"}, typeList);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].colour, 2u);
  EXPECT_EQ(typeBadges({"g"}, typeList).at(0).colour, 9u);  // position 8
  EXPECT_EQ(typeBadges({"h"}, typeList).at(0).colour, 1u);  // position 9
  EXPECT_EQ(typeBadges({"i"}, typeList).at(0).colour, 2u);  // position 10
}

// A half rounds up, and results outside the range are clamped: 7 becomes 5 and -1 becomes 0.
TEST(StarNumber, IsTheRoundedScoreWithinZeroToFive) {
  EXPECT_EQ(starNumber(4.4), 4);
  EXPECT_EQ(starNumber(3.5), 4);
  EXPECT_EQ(starNumber(0), 0);
  EXPECT_EQ(starNumber(7), 5);
  EXPECT_EQ(starNumber(-1), 0);
}

// A screen holding one scroll view that cards are built into.
class CardListScene final : public app::AppScene {
 public:
  using AppScene::AppScene;
  void create(const engine::SceneParams&) override {
    engine::ScrollViewOptions o;
    // The view starts 40 units down and its height is reduced by the same 40, so its lower edge
    // still meets the bottom of the content area.
    o.top = 40;
    o.width = stage().contentWidth();
    o.height = stage().contentHeight() - 40;
    scroll = view().add<engine::ScrollView>(tweens(), o);
  }
  // Null until create() has run.
  engine::ScrollView* scroll = nullptr;
};

class StoreCards : public ScreenFixture {
 protected:
  // The scene must be registered before gotoScene can enter it by name, and a frame is run before
  // it is looked up. The cast relies on "cards" being registered with CardListScene. A fatal
  // failure here keeps the test body from running, so tests can use scene without checking it.
  void SetUp() override {
    app::fillMyapp(myapp(), {}, "test-device");
    app().refreshServiceConfig();
    myapp().typeList = {"所有分類", "蛋奶素", "素"};
    app().registerScene<CardListScene>("cards");
    app().gotoScene("cards");
    advance(16);
    scene = static_cast<CardListScene*>(app().scenes().scene("cards"));
    ASSERT_NE(scene, nullptr);
  }

  services::StoreList listOf(const std::vector<nlohmann::json>& records,
                             const std::string& next = "") {
    auto page = services::parseListPage<services::StoreSummary>(testing::listAnswer(records, next),
                                                                services::parseStoreSummary);
    // A failed parse is recorded as a test failure, then an empty list is returned so the test can
    // go on without reading a missing value.
    EXPECT_TRUE(page);
    return page.value_or(services::StoreList{});
  }

  // The cards in the scroll content, in order.
  std::vector<engine::Group*> cards() const {
    // Cards sit one level below the content, inside groups, and are recognised by name. Other
    // children are skipped. The static cast holds only while that name is given to groups alone.
    std::vector<engine::Group*> out;
    const engine::Group& content = scene->scroll->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      auto* group = dynamic_cast<engine::Group*>(content.child(i));
      if (group == nullptr) continue;
      for (std::size_t j = 0; j < group->numChildren(); ++j) {
        if (group->child(j)->name() == StoreListModel::kCardName)
          out.push_back(static_cast<engine::Group*>(group->child(j)));
      }
    }
    return out;
  }

  // Returns null when the card has no such text, which is how tests check that a line was left
  // out.
  static const engine::Text* textNamed(const engine::Group& card, const std::string& name) {
    return dynamic_cast<const engine::Text*>(card.find(name));
  }

  // Replaces the list but leaves earlier cards in the scroll view, so the second call's card is
  // cards().at(1). The list is a member and so outlives this call, for tests that tap the card
  // afterwards.
  engine::Group* buildOne(const StoreJson& store) {
    list = listOf({store.toJson()});
    return StoreListModel::build(app(), 0, list, *scene->scroll);
  }

  // Presses the first card at its middle, moves by (dx, dy) and releases there. Returns
  // whether the scroll view held the touch after the move.
  bool dragFirstCard(double dx, double dy) {
    const engine::Bounds b = cards().at(0)->contentBounds();
    const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    press(x, y);
    advance(16);
    moveTo(x + dx, y + dy);
    // Read between the move and the release, while the touch is still down. The longer advance
    // after the release gives a scene change time to happen before the caller checks the scene
    // name.
    const bool scrolling = scene->scroll->dragging();
    advance(16);
    release(x + dx, y + dy);
    advance(300);
    return scrolling;
  }

  CardListScene* scene = nullptr;
  services::StoreList list;
};

TEST_F(StoreCards, ClosedLineOnlyWhenReported) {
  StoreJson reported;
  reported.closed2 = 3;
  buildOne(reported);
  const engine::Text* closed = textNamed(*cards().at(0), "closed");
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->text(), "舉報歇業3次");
  EXPECT_EQ(closed->style().color, (engine::Color{1, 0, 0, 1}));

  StoreJson clean;
  clean.closed2 = 0;
  buildOne(clean);
  // With no reports the text object is absent, not merely blank.
  EXPECT_EQ(textNamed(*cards().at(1), "closed"), nullptr);
}

TEST_F(StoreCards, ShowsNameStarAndDistanceFromANumericText) {
  StoreJson store;
  store.name = "一二三四五六七八九十一二三四五六七八九十一二";
  store.distance = "1234";
  store.score = 4.4;
  buildOne(store);
  const engine::Group& card = *cards().at(0);
  // The name has 22 characters; the first 21 are kept and "..." is added. The cut counts
  // characters, not bytes, as each of these takes several bytes in UTF-8.
  EXPECT_EQ(textNamed(card, "name")->text(), "一二三四五六七八九十一二三四五六七八九十一...");
  EXPECT_EQ(textNamed(card, "star")->text(), "4");
  ASSERT_NE(textNamed(card, "distance"), nullptr);
  EXPECT_EQ(textNamed(card, "distance")->text(), "1.2公里");

  StoreJson nowhere;
  nowhere.distance = 0;
  buildOne(nowhere);
  EXPECT_EQ(textNamed(*cards().at(1), "distance"), nullptr);
}

TEST_F(StoreCards, OnlyAnEmptyPhoneBecomesNotFilled) {
  struct Case {
    const char* phone;
    const char* shown;
  };
  // The single space shows that the phone is not trimmed before the test for empty.
  const Case cases[] = {{"", "未填寫"}, {" ", " "}, {"07-1234567", "07-1234567"}};
  std::size_t i = 0;
  for (const Case& c : cases) {
    StoreJson store;
    store.phone = c.phone;
    buildOne(store);
    EXPECT_EQ(textNamed(*cards().at(i++), "phone")->text(), c.shown) << "'" << c.phone << "'";
  }
}

TEST_F(StoreCards, OneBadgePerTypeInItsColourAndHiddenPastTheMargin) {
  myapp().typeList = {"所有分類", "蛋奶素", "奶素", "全素", "五辛素", "鍋邊素", "素"};
  StoreJson store;
  // Badges follow the store's order, not the list's, and a repeated type is drawn twice: eight
  // types, less the unlisted 蛋素, give seven boxes.
  store.type = {"蛋奶素", "全素", "五辛素", "奶素", "蛋素", "鍋邊素", "素", "素"};
  buildOne(store);
  const auto* row = dynamic_cast<const engine::Group*>(cards().at(0)->find("badges"));
  ASSERT_NE(row, nullptr);
  std::vector<const engine::Rect*> boxes;
  for (std::size_t i = 0; i < row->numChildren(); ++i) {
    if (auto* r = dynamic_cast<const engine::Rect*>(row->child(i))) boxes.push_back(r);
  }
  // One badge per listed type, in the colour of its own position (蛋奶素 at 2, 全素 at 4,
  // 五辛素 at 5, 奶素 at 3, ...): none for 蛋素, which only contains 素.
  const std::size_t colours[] = {3, 5, 6, 4, 7, 8, 8};
  ASSERT_EQ(boxes.size(), std::size(colours));
  for (std::size_t i = 0; i < boxes.size(); ++i)
    EXPECT_EQ(boxes[i]->fill().color, myapp().kindColor(colours[i])) << i;

  const double margin = stage().contentWidth() - StoreCardGeometry::kBadgeMargin;
  bool someHidden = false;
  for (const engine::Rect* box : boxes) {
    const double right = box->x() + box->width();
    // Badges past the margin stay in the row but are invisible, so they still count above. A right
    // edge exactly on the margin is still shown.
    EXPECT_EQ(box->visible(), right <= margin) << right;
    someHidden = someHidden || !box->visible();
  }
  // Makes sure the loop met both cases, as it would also pass if no badge reached the margin.
  EXPECT_TRUE(someHidden);
  EXPECT_TRUE(boxes.front()->visible());
}

TEST_F(StoreCards, ATouchMovingFiveUnitsOpensTheStoreWithKeyAndPage) {
  StoreJson store;
  store.key = "store-42";
  buildOne(store);
  // The limit applies to each axis separately: the diagonal of (5, -5) is about 7.07 units long,
  // yet it still counts as a tap.
  EXPECT_FALSE(dragFirstCard(5, -5));
  ASSERT_EQ(sceneName(), "store_detail");
  const engine::SceneParams& params = app().scenes().scene("store_detail")->params();
  EXPECT_EQ(params.value("key", ""), "store-42");
  EXPECT_EQ(params.value("page", ""), "cards");
}

TEST_F(StoreCards, ATouchMovingSixUnitsScrollsAndOpensNothing) {
  // Six units along either axis is enough, even sideways. The second pass adds another card but
  // drags the first again, with its bounds read afresh after the earlier scroll.
  for (const auto& [dx, dy] : {std::pair{0.0, -6.0}, std::pair{6.0, 0.0}}) {
    buildOne(StoreJson{});
    EXPECT_TRUE(dragFirstCard(dx, dy));
    EXPECT_EQ(sceneName(), "cards") << dx << "," << dy;
  }
}

TEST_F(StoreCards, LaterPagesAddCardsBelowWithoutRebuildingEarlierOnes) {
  list = listOf(testing::storeRecords(10, "a"), "next");
  ASSERT_NE(StoreListModel::build(app(), 0, list, *scene->scroll), nullptr);
  const std::vector<engine::Group*> firstPage = cards();
  ASSERT_EQ(firstPage.size(), 10u);

  const std::size_t drawn = list.append(listOf(testing::storeRecords(10, "b")));
  ASSERT_EQ(drawn, 10u);
  // Building starts at the index that append returned, so only the new records get cards. Starting
  // from 0 would draw the first page again.
  ASSERT_NE(StoreListModel::build(app(), drawn, list, *scene->scroll), nullptr);
  const std::vector<engine::Group*> all = cards();
  ASSERT_EQ(all.size(), 20u);
  for (std::size_t i = 0; i < 10; ++i) {
    // Comparing pointers proves these are the same objects, not equal-looking replacements.
    EXPECT_EQ(all[i], firstPage[i]);
    EXPECT_FALSE(all[i]->removed());
  }
  const StoreCardGeometry geometry{stage().contentWidth()};
  // cardTop counts from 1, so the card at index 10 is number 11. Positions run on across pages: at
  // a width of 320 a card is 128 high, which puts index 10 at 1290 and index 11 at 1418.
  EXPECT_DOUBLE_EQ(all[10]->y(), geometry.cardTop(11));
  EXPECT_DOUBLE_EQ(all[11]->y(), all[10]->y() + geometry.cardHeight());
  EXPECT_DOUBLE_EQ(all[11]->y(), 10 + 11 * 0.4 * stage().contentWidth());
  EXPECT_EQ(textNamed(*all[11], "name")->text(), "店家b2");

  // A later page without records adds nothing.
  list.append(listOf({}));
  EXPECT_EQ(StoreListModel::build(app(), 20, list, *scene->scroll), nullptr);
  EXPECT_EQ(cards().size(), 20u);
  EXPECT_FALSE(showsText("查無資料"));
}

TEST_F(StoreCards, AnEmptyFirstPageShowsNoData) {
  list = listOf({});
  // Null is returned here too, as for an empty later page, but a start index of 0 with no records
  // also brings up the no-data text.
  EXPECT_EQ(StoreListModel::build(app(), 0, list, *scene->scroll), nullptr);
  EXPECT_TRUE(cards().empty());
  EXPECT_TRUE(showsText("查無資料"));
}

}  // namespace
}  // namespace qinghe::screens
