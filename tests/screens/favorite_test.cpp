/*
 * Drives the favourites screen in a booted app against scripted HTTP answers and compares the
 * cards it draws with the requests recorded. The fixture boots while it is constructed, so a test
 * starts on the running app, scripts an answer for the favourites address and then reaches the
 * screen through the side menu. Scripted answers, recorded requests and the test clock are shared
 * throughout a test: an answer has to be scripted before the step that sends its request, and time
 * has to be advanced before the result can be seen.
 */
#include "screens/stores/favorite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/menu_scene.h"
#include "screens/store/store_detail.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;

constexpr const char* kNearby = "countyallDistance";
constexpr const char* kFavourites = "favorites/test/favorites/meal";
constexpr const char* kCounts = "meal/test/syssum";
// Position of the favourites row in the side menu; choosing it also leaves this number in
// `selectPage`, and the row's count label is looked up by it.
constexpr std::size_t kFavouriteEntry = 3;

class Favourites : public testing::ScreenFixture {
 protected:
  // The nearby answer has to be scripted before boot(), because start-up ends on the index screen,
  // which loads that list.
  Favourites() {
    answer(kNearby, listAnswer(storeRecords(3, "n"), "", 3));
    boot();
  }

  // Null when the scene is of another class; the tests use the result unchecked, so they call this
  // after openFromMenu() has confirmed the screen.
  FavoriteScene* favourites() {
    return dynamic_cast<FavoriteScene*>(app().scenes().scene("favorite"));
  }
  // The cast gives null while another overlay, such as the loading one, is up; openMenu() relies
  // on that to tell that the drawer really opened.
  app::MenuScene* drawer() { return dynamic_cast<app::MenuScene*>(app().scenes().overlay()); }

  // Opens the side menu from the screen shown and waits until it rests open.
  void openMenu() {
    // Half the bar's height is computed from the stage, so the tap stays inside the title bar
    // whatever height the layout gives it.
    tap(20, titleBarHeight(stage()) / 2);
    advance(400);
    ASSERT_NE(drawer(), nullptr);
  }
  // Chooses "我的最愛" in the side menu, as a user reaches the screen.
  void openFromMenu() {
    openMenu();
    tapOn(*drawer()->rowTapArea(kFavouriteEntry));
    advance(100);
    ASSERT_EQ(sceneName(), "favorite");
  }
  // Walks two levels, the list's content and then the groups in it that hold the cards, and
  // returns the titles in child order, so a page added later comes after the earlier ones.
  std::vector<std::string> cardNames() {
    std::vector<std::string> out;
    const engine::Group& content = favourites()->list()->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      const auto* group = dynamic_cast<const engine::Group*>(content.child(i));
      // Children that are not groups hold no cards and are passed over.
      if (group == nullptr) continue;
      for (std::size_t j = 0; j < group->numChildren(); ++j) {
        const auto* card = dynamic_cast<const engine::Group*>(group->child(j));
        if (card == nullptr || card->name() != StoreListModel::kCardName) continue;
        // A card without a title still adds an entry, "?", so that cardCount() stays right and a
        // comparison of names fails visibly.
        if (const auto* title = dynamic_cast<const engine::Text*>(card->find("name")))
          out.push_back(title->text());
        else
          out.push_back("?");
      }
    }
    return out;
  }
  std::size_t cardCount() { return cardNames().size(); }
  // Jumping to the largest scroll position does not push the list; the drag of 100 upwards from
  // there does, and that is what asks for a next page. The 400 ms give the request time to be
  // answered.
  void scrollToEnd() {
    engine::ScrollView& list = *favourites()->list();
    list.setScrollY(list.maxScrollY());
    drag(160, 300, 160, 200);
    advance(400);
  }
  std::vector<std::string> favouriteUrls() { return urlsTo(kFavourites); }
};

TEST_F(Favourites, TheMenuEntryOpensTheFirstPageUnderTheTitle) {
  // The delay of 100 ms keeps the answer on its way when openFromMenu() returns, so the loading
  // overlay can still be seen below.
  answer(kFavourites, listAnswer(storeRecords(3, "f"), ""), 100);
  openFromMenu();
  EXPECT_EQ(myapp().selectPage, 3);
  EXPECT_EQ(myapp().reSce, (app::OneBased<std::string>{"index", "favorite"}));
  ASSERT_EQ(favouriteUrls().size(), 1u);
  const engine::RecordedRequest request = http().requestsTo(kFavourites)[0];
  EXPECT_EQ(request.method, engine::HttpMethod::Get);
  // A first page is asked for without any `pageToken`, not with an empty one.
  EXPECT_EQ(request.url.find("pageToken"), std::string::npos);
  EXPECT_NE(request.url.find("?User=test-device"), std::string::npos);
  EXPECT_EQ(overlayName(), "loadProgress");

  advance(200);
  EXPECT_EQ(overlayName(), "");
  EXPECT_TRUE(showsText("我的最愛"));
  EXPECT_EQ(cardNames(), (std::vector<std::string>{"店家f1", "店家f2", "店家f3"}));
  EXPECT_FALSE(showsText("查無資料"));
}

// What the first answer leaves on the screen, and whether the end of the list asks again.
struct FirstPageCase {
  const char* name;
  // Empty: the request fails.
  std::string answer;
  // Cards expected after the first answer, and again the measure of whether a failure drew
  // anything.
  std::size_t cards;
  // Whether "查無資料" is shown: true for an answered but empty list, false for a failure, which says
  // nothing about the user's favourites.
  bool noData;
  // Whether the screen keeps a list: an empty but readable answer counts as one, a failed or
  // unreadable one does not.
  bool held;
};

class FavouritesFirstPage : public Favourites,
                            public ::testing::WithParamInterface<FirstPageCase> {};

TEST_P(FavouritesFirstPage, ShowsWhatTheAnswerHolds) {
  const FirstPageCase& c = GetParam();
  if (c.answer.empty())
    fail(kFavourites);
  else
    answer(kFavourites, c.answer);
  openFromMenu();
  advance(100);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(cardCount(), c.cards);
  EXPECT_EQ(showsText("查無資料"), c.noData);
  EXPECT_EQ(favourites()->heldList().has_value(), c.held);

  // None of these holds a token: the end of the list asks for nothing.
  scrollToEnd();
  // The one request is the first page's own, so the push at the end added none.
  EXPECT_EQ(favouriteUrls().size(), 1u);
}

// An empty token and an absent `nextPageToken` must behave alike, as the last page. A failed
// request and a body that is not JSON must also behave alike: no cards, no "查無資料", no held list.
INSTANTIATE_TEST_SUITE_P(
    Answers, FavouritesFirstPage,
    ::testing::Values(FirstPageCase{"NoFavourites", listAnswer({}, ""), 0, true, true},
                      FirstPageCase{"LastPageWithoutToken", listAnswer(storeRecords(10), ""), 10,
                                    false, true},
                      FirstPageCase{"TokenAbsent", R"({"result":[]})", 0, true, true},
                      FirstPageCase{"Failed", "", 0, false, false},
                      FirstPageCase{"NotTheJsonExpected", "<html>", 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Favourites, TheEndOfTheListLoadsTheNextPageBelowTheOthers) {
  // The token is made of characters that change meaning in a query string, so the test also proves
  // the escaping: "t+/=" has to arrive as "t%2B%2F%3D".
  answer(kFavourites, listAnswer(storeRecords(10, "a"), "t+/="));
  openFromMenu();
  ASSERT_EQ(cardCount(), 10u);

  // A failed page keeps the cards and the token.
  fail(kFavourites);
  scrollToEnd();
  ASSERT_EQ(favouriteUrls().size(), 2u);
  EXPECT_EQ(cardCount(), 10u);
  EXPECT_EQ(favourites()->heldList()->nextPageToken, "t+/=");

  answer(kFavourites, listAnswer(storeRecords(2, "b"), ""));
  scrollToEnd();
  ASSERT_EQ(favouriteUrls().size(), 3u);
  // Request 1 is the failed one and request 2 its repetition; both must carry the same token,
  // which shows that the failure did not use it up.
  for (std::size_t i : {1u, 2u})
    EXPECT_NE(favouriteUrls()[i].find("?User=test-device&pageToken=t%2B%2F%3D"), std::string::npos)
        << favouriteUrls()[i];
  // 10 cards from the first page and 2 from the second; index 10 is therefore the first card of
  // the second page.
  EXPECT_EQ(cardNames().size(), 12u);
  EXPECT_EQ(cardNames()[10], "店家b1");
  EXPECT_EQ(favourites()->heldList()->result.size(), 12u);

  // The 11th card lies right below the 10th.
  const engine::Group& content = favourites()->list()->content();
  // Card numbers start at 1 here and run on across pages: the last group's first child is card 11,
  // and its y is expected at cardTop(11), not at the top of a page of its own.
  const StoreCardGeometry geometry{stage().contentWidth()};
  const auto* last = dynamic_cast<const engine::Group*>(content.child(content.numChildren() - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_DOUBLE_EQ(last->child(0)->y(), geometry.cardTop(11));

  // The second page came with an empty token, so a further push leaves the count at 3.
  scrollToEnd();
  EXPECT_EQ(favouriteUrls().size(), 3u);
}

TEST_F(Favourites, ShownAgainItKeepsItsCardsAndScrollWithoutAskingAgain) {
  answer(kFavourites, listAnswer(storeRecords(10, "f"), ""));
  openFromMenu();
  // An offset other than 0, so that a list rebuilt on return would be noticed by its scroll
  // position.
  favourites()->list()->setScrollY(150);
  tap(160, 240);
  advance(300);
  ASSERT_EQ(sceneName(), "store_detail");
  EXPECT_EQ(app().scenes().scene("store_detail")->params().value("page", ""), "favorite");

  backKey();
  advance(400);
  ASSERT_EQ(sceneName(), "favorite");
  EXPECT_EQ(favouriteUrls().size(), 1u);
  EXPECT_EQ(cardCount(), 10u);
  EXPECT_DOUBLE_EQ(favourites()->list()->scrollY(), 150);

  // Choosing its own entry in the menu only closes the menu.
  openMenu();
  tapOn(*drawer()->mark());
  advance(100);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(sceneName(), "favorite");
  EXPECT_EQ(favouriteUrls().size(), 1u);
}

// Each way back from a store page whose favourite was removed, with the back button and
// with the back key.
class FavouritesAfterAStorePage : public Favourites, public ::testing::WithParamInterface<bool> {};

TEST_P(FavouritesAfterAStorePage, RemovingTheFavouriteThereBuildsTheListAgainOnTheWayBack) {
  answer(kFavourites, listAnswer(storeRecords(3, "f"), ""));
  openFromMenu();
  ASSERT_EQ(cardCount(), 3u);
  // The `check` entry naming f1 is what makes the store page show the store as a favourite, which
  // the test needs before it can remove it.
  nlohmann::json record = storeRecords(1, "f")[0];
  record["check"] = nlohmann::json::parse(R"([{"type":"meal","to":"f1"}])");
  answer("InsidePages/f1", nlohmann::json{{"result", {record}}}.dump());
  tapOn(*favourites()->list()->content().find(StoreListModel::kCardName));
  advance(300);
  ASSERT_EQ(sceneName(), "store_detail");
  auto* page = dynamic_cast<StoreDetailScene*>(app().scenes().scene("store_detail"));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->favouriteShown());

  answer("favorites/test/favoritesdelete", R"({"error":false})");
  tapOn(*page->favouriteButton());
  // One short step is enough for the undelayed answer; the favourites scene must be gone by then,
  // while the store page is still shown, so that going back has to create it anew.
  advance(16);
  EXPECT_FALSE(app().scenes().hasScene("favorite"));
  advance(2000);

  // Elements 1 and 2 of the three records are f2 and f3, the list as the server would give it
  // after the removal of f1.
  answer(kFavourites, listAnswer({storeRecords(3, "f")[1], storeRecords(3, "f")[2]}, ""));
  if (GetParam()) {
    backKey();
  } else {
    tapOn(*page->view().find("back"));
  }
  advance(400);
  ASSERT_EQ(sceneName(), "favorite");
  // The history must be back to two entries, without the store page and without a second
  // "favorite".
  EXPECT_EQ(myapp().reSce, (app::OneBased<std::string>{"index", "favorite"}));
  EXPECT_EQ(favouriteUrls().size(), 2u);
  EXPECT_EQ(cardNames(), (std::vector<std::string>{"店家f2", "店家f3"}));
  EXPECT_FALSE(showsText("店家f1"));
}

INSTANTIATE_TEST_SUITE_P(BackButtonOrKey, FavouritesAfterAStorePage, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BackKey" : "BackButton"; });

TEST_F(Favourites, ATouchHeldWhenTheMenuOpensOpensNothingAfterItCloses) {
  answer(kFavourites, listAnswer(storeRecords(3, "f"), ""));
  openFromMenu();
  const engine::DisplayObject* card =
      favourites()->list()->content().find(StoreListModel::kCardName);
  // The centre of the card is worked out before the press, so that press and release fall on the
  // same point and would count as a tap if the menu had not come between.
  const engine::Bounds b = card->contentBounds();
  const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
  press(x, y);
  advance(16);
  // Opened by a call and not by openMenu(), whose tap would need the pointer that is being held
  // down.
  app().scenes().showOverlay("menu", {engine::Modality::Modal});
  advance(300);
  app().scenes().hideOverlay();
  advance(300);
  release(x, y);
  advance(300);
  EXPECT_EQ(sceneName(), "favorite");
}

TEST_F(Favourites, TheMenuCountFollowsTheServerAtEachOpening) {
  answer(kFavourites, listAnswer(storeRecords(2, "f"), ""));
  // `famealsum` is the figure the favourites row uses; `mealsum` differs from it, so reading the
  // wrong field would give 3 instead of 2.
  answer(kCounts, R"({"activitysum":1,"mealsum":3,"famealsum":2,"videosum":0,"addmealsum":0})");
  openFromMenu();
  EXPECT_EQ(myapp().favoCount, 2);

  // Both favourites removed elsewhere: the next opening asks again and shows 0, not the 2
  // it started from.
  answer(kCounts, R"({"activitysum":1,"mealsum":3,"famealsum":0,"videosum":0,"addmealsum":0})", 50);
  // The scripted answer takes 50 ms and openMenu() waits 400, so the label is read after the new
  // count has replaced the old.
  openMenu();
  EXPECT_EQ(drawer()->countLabel(kFavouriteEntry)->text(), "0");
  EXPECT_EQ(myapp().favoCount, 0);

  // Closes the drawer with a tap beside it, since a count is asked for as the menu opens.
  tap(300, 300);
  advance(400);
  answer(kCounts, R"({"activitysum":1,"mealsum":3,"famealsum":5,"videosum":0,"addmealsum":0})", 50);
  openMenu();
  EXPECT_EQ(drawer()->countLabel(kFavouriteEntry)->text(), "5");
  // One request for each of the three openings, the one inside openFromMenu() included.
  EXPECT_EQ(urlsTo(kCounts).size(), 3u);
}

}  // namespace
}  // namespace qinghe::screens
