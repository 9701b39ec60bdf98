/*
 * Tests the start screen's list of nearby stores: when it loads, what it sends, and how it shows
 * pages, failures and the sort button that floats over it as an overlay. The tests queue canned
 * answers, boot the app and move a fake clock while checking requests, cards and texts. An answer
 * has to be queued before the step that causes its request, and boot() itself causes one when no
 * position is known. The state followed throughout is the held list with its next-page token, the
 * sort index and the place the list was loaded for.
 */
#include "screens/stores/index_scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "screens/stores/select_type.h"
#include "screens/stores/sort_float_btn.h"
#include "screens/stores/store_list_model.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::BootOptions;
using testing::listAnswer;
using testing::Location;
using testing::storeRecords;

constexpr const char* kNearby = "countyallDistance";

class NearbyStores : public testing::ScreenFixture {
 protected:
  // Needs a booted app, since boot() is what brings the scene into being.
  IndexScene& index() {
    auto* scene = dynamic_cast<IndexScene*>(app().scenes().scene("index"));
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  // Null when no overlay is up or another one, such as the type filter or the loading overlay, has
  // its place.
  SortFloatBtnScene* sortButton() {
    return dynamic_cast<SortFloatBtnScene*>(app().scenes().overlay());
  }
  // Counts one level down: cards sit in groups inside the content, so the children of each group
  // are added up, and a direct child that is not a group adds nothing. Two groups of 10 and 5
  // cards would give 15.
  std::size_t cardCount() {
    std::size_t n = 0;
    const engine::Group& content = index().list()->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      if (auto* g = dynamic_cast<const engine::Group*>(content.child(i))) n += g->numChildren();
    }
    return n;
  }
  // Scrolls the list to its end and pushes on, which asks for the next page.
  void scrollToEnd() {
    engine::ScrollView& list = *index().list();
    list.setScrollY(list.maxScrollY());
    drag(160, 300, 160, 200);
    // Gives the request time to go out and an undelayed answer time to reach the list.
    advance(400);
  }
};

TEST_F(NearbyStores, LocationOffLoadsTheDefaultsAtCreation) {
  answer(kNearby, listAnswer(storeRecords(10), "p2", 25));
  // Without a position the load starts at creation, so its request and cards are there as soon as
  // boot() returns, with no advance().
  boot({.location = Location::Off});
  ASSERT_EQ(sceneName(), "index");

  const auto bodies = bodiesTo(kNearby);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["name"], "高雄市");
  EXPECT_EQ(bodies[0]["lat2"], "22.666634");
  EXPECT_EQ(bodies[0]["lon2"], "120.304028");
  EXPECT_EQ(bodies[0]["typename"], "");
  // The sort button stands at 1, yet sort is left out until the user chooses one.
  EXPECT_FALSE(bodies[0].contains("sort"));
  EXPECT_NE(urlsTo(kNearby)[0].find("?User=test-device"), std::string::npos);

  EXPECT_EQ(index().addressText()->text(), "高雄市左營區 (定位失敗)");
  EXPECT_EQ(index().countText()->text(), " - 25筆");
  EXPECT_TRUE(showsText("附近店家"));
  EXPECT_TRUE(showsText("店家s1"));
  EXPECT_EQ(cardCount(), 10u);
  EXPECT_FALSE(index().locatedLoad());
  ASSERT_NE(sortButton(), nullptr);
  EXPECT_EQ(sortButton()->sortIndex(), 1);
}

TEST_F(NearbyStores, APositionFoundBeforeShowingLoadsOnce100msAfterShowing) {
  answer(kNearby, listAnswer(storeRecords(3), "", 3));
  boot({.location = Location::Found});
  ASSERT_EQ(sceneName(), "index");
  EXPECT_TRUE(bodiesTo(kNearby).empty());
  // Until then the bar shows the street as the geocoding left it, without the mark.
  EXPECT_EQ(index().addressText()->text(), "信義路五段7號");

  advance(100);
  const auto bodies = bodiesTo(kNearby);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["lat2"], "25.033");
  EXPECT_EQ(bodies[0]["lon2"], "121.565");
  EXPECT_EQ(bodies[0]["name"], "台北市");
  EXPECT_EQ(index().addressText()->text(), "台北市信義區信義路五段7號");
  EXPECT_TRUE(index().locatedLoad());
  EXPECT_EQ(cardCount(), 3u);

  // Showing again loads nothing more.
  tapOn(*index().searchButton());
  advance(300);
  ASSERT_EQ(sceneName(), "search_input");
  backKey();
  advance(400);
  ASSERT_EQ(sceneName(), "index");
  // Still one: the located load is spent, and coming back to the screen does not start it again.
  EXPECT_EQ(bodiesTo(kNearby).size(), 1u);
}

// One geocoding outcome for the same position and what follows from it. The boot options blank out
// single parts of the address, and an empty part counts as not named.
struct PlaceCase {
  const char* name;
  BootOptions boot;
  // The address bar until the located load: the street as the geocoding left it, else
  // what is known.
  const char* atCreation;
  // The `name` sent and the address bar after the located load.
  const char* sent;
  const char* bar;
};

class LocatedLoad : public NearbyStores, public ::testing::WithParamInterface<PlaceCase> {};

// The position is Taipei's; the defaults name Kaohsiung. Only what the geocoding gave for
// the position is sent and shown.
TEST_P(LocatedLoad, SearchesWhereThePositionIsWithWhatTheGeocodingNamed) {
  const PlaceCase& c = GetParam();
  answer(kNearby, listAnswer(storeRecords(3), "p2", 3));
  boot(c.boot);
  ASSERT_EQ(sceneName(), "index");
  EXPECT_TRUE(bodiesTo(kNearby).empty());
  EXPECT_EQ(index().addressText()->text(), c.atCreation);
  advance(100);
  const auto bodies = bodiesTo(kNearby);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["name"], c.sent);
  EXPECT_EQ(bodies[0]["lat2"], "25.033");
  EXPECT_EQ(bodies[0]["lon2"], "121.565");
  EXPECT_EQ(index().addressText()->text(), c.bar);
  EXPECT_TRUE(index().locatedLoad());
  EXPECT_EQ(cardCount(), 3u);

  // A later page names what its first page named, even when the place has been named since.
  answer("maps/api/geocode",
         R"({"results":[{"address_components":[)"
         R"({"long_name":"新北市","types":["administrative_area_level_1"]}]}]})");
  // The new geocoding answer must be set before this position is emitted. It names 新北市, and the
  // page request below must still carry the first page's name, or the token would go out with a
  // different search.
  testHost().location().emitPosition(25.01, 121.46);
  advance(50);
  answer(kNearby, listAnswer(storeRecords(2, "b"), "", 3));
  scrollToEnd();
  ASSERT_EQ(bodiesTo(kNearby).size(), 2u);
  EXPECT_EQ(bodiesTo(kNearby)[1]["name"], c.sent);
  EXPECT_EQ(index().addressText()->text(), c.bar);
}

// The cases pin down an order of fallbacks. The name sent is the county, else the town, else
// empty; the bar joins county, town and street, or shows the coordinates when none is known.
// Before the load the bar shows the street alone, else the county, else the coordinates. NoCounty
// thus starts with the street, then sends 信義區 and shows 信義區信義路五段7號.
INSTANTIATE_TEST_SUITE_P(
    Geocoding, LocatedLoad,
    ::testing::Values(
        PlaceCase{"Fails",
                  {.location = Location::Found, .geocodingFails = true},
                  "25.033, 121.565",
                  "",
                  "25.033, 121.565"},
        PlaceCase{
            "NamesNothing",
            {.location = Location::Found, .county = "", .town = "", .route = "", .number = ""},
            "25.033, 121.565",
            "",
            "25.033, 121.565"},
        PlaceCase{"CountyOnly",
                  {.location = Location::Found, .town = "", .route = "", .number = ""},
                  "台北市",
                  "台北市",
                  "台北市"},
        PlaceCase{"NoCounty",
                  {.location = Location::Found, .county = ""},
                  "信義路五段7號",
                  "信義區",
                  "信義區信義路五段7號"},
        PlaceCase{"Everything",
                  {.location = Location::Found},
                  "信義路五段7號",
                  "台北市",
                  "台北市信義區信義路五段7號"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST_F(NearbyStores, LeavingWithin100msPutsTheLocatedLoadOffToTheNextShowing) {
  boot({.location = Location::Found});
  ASSERT_EQ(sceneName(), "index");
  // Leaves before the 100 ms are over, so the waiting load must not run behind the search screen.
  tapOn(*index().searchButton());
  advance(300);
  ASSERT_EQ(sceneName(), "search_input");
  EXPECT_TRUE(bodiesTo(kNearby).empty());
  EXPECT_EQ(overlayName(), "");

  // Can be queued this late because no request has been made so far; the 400 ms below cover the
  // return to the screen and the 100 ms wait.
  answer(kNearby, listAnswer(storeRecords(3), "", 3));
  backKey();
  advance(400);
  ASSERT_EQ(sceneName(), "index");
  EXPECT_EQ(bodiesTo(kNearby).size(), 1u);
  EXPECT_TRUE(index().locatedLoad());
  EXPECT_EQ(cardCount(), 3u);
  EXPECT_EQ(overlayName(), "sortFloatBtn");
}

TEST_F(NearbyStores, SortGoesOnlyWithTheFirstPageAfterASortChoice) {
  answer(kNearby, listAnswer(storeRecords(10, "a"), "p2", 25));
  boot();
  ASSERT_EQ(index().countText()->text(), " - 25筆");

  answer(kNearby, listAnswer(storeRecords(10, "b"), "tok+/=", 30));
  // Reloads from the first page, so the 10 new cards replace the old ones instead of making 20.
  index().selectSort(2);
  advance(50);
  EXPECT_EQ(index().sortIndex(), 2);
  ASSERT_EQ(bodiesTo(kNearby).size(), 2u);
  EXPECT_EQ(bodiesTo(kNearby)[1]["sort"], "2");
  EXPECT_EQ(index().countText()->text(), " - 30筆");
  EXPECT_EQ(cardCount(), 10u);
  EXPECT_TRUE(showsText("店家b1"));
  ASSERT_NE(sortButton(), nullptr);
  EXPECT_EQ(sortButton()->sortIndex(), 2);

  // The sum of 99 must be ignored: the count comes from a first page, so it stays at 30 while the
  // cards grow from 10 to 15. The held token's +, / and = have to be percent-encoded, since a bare
  // + in a query can be read as a space.
  answer(kNearby, listAnswer(storeRecords(5, "c"), "", 99));
  scrollToEnd();
  ASSERT_EQ(bodiesTo(kNearby).size(), 3u);
  EXPECT_FALSE(bodiesTo(kNearby)[2].contains("sort"));
  EXPECT_NE(urlsTo(kNearby)[2].find("&pageToken=tok%2B%2F%3D"), std::string::npos);
  EXPECT_EQ(index().countText()->text(), " - 30筆");
  EXPECT_EQ(index().heldList()->result.size(), 15u);
  EXPECT_EQ(cardCount(), 15u);

  // The last page had no token: the end of the list asks for nothing more.
  scrollToEnd();
  EXPECT_EQ(bodiesTo(kNearby).size(), 3u);

  // The chosen types go out in typename, joined by a comma.
  myapp().selectType = {"蛋奶素", "全素"};
  answer(kNearby, listAnswer(storeRecords(2, "d"), "", 2));
  index().selectLevel();
  // Nothing may be sent up to 199 ms after selectLevel(); the request has to come within the next
  // 50.
  advance(199);
  EXPECT_EQ(bodiesTo(kNearby).size(), 3u);
  advance(50);
  ASSERT_EQ(bodiesTo(kNearby).size(), 4u);
  // A filter reload is a first page too, but no sort choice started it, so sort is left out while
  // the button keeps showing 2.
  EXPECT_FALSE(bodiesTo(kNearby)[3].contains("sort"));
  EXPECT_EQ(bodiesTo(kNearby)[3]["typename"], "蛋奶素,全素");
  EXPECT_EQ(index().countText()->text(), " - 2筆");
  EXPECT_EQ(cardCount(), 2u);
  ASSERT_NE(sortButton(), nullptr);
  EXPECT_EQ(sortButton()->sortIndex(), 2);
}

TEST_F(NearbyStores, AFailedRequestKeepsTheListAndBringsTheSortButtonBack) {
  answer(kNearby, listAnswer(storeRecords(10), "p2", 25));
  boot();
  fail(kNearby);
  scrollToEnd();
  // One request for the first page and one for the failed page. After the failure the sort button
  // must have the overlay's place again.
  EXPECT_EQ(bodiesTo(kNearby).size(), 2u);
  EXPECT_EQ(overlayName(), "sortFloatBtn");
  EXPECT_EQ(index().countText()->text(), " - 25筆");
  EXPECT_EQ(cardCount(), 10u);
}

constexpr const char* kNetworkText = "網路異常,請稍候再次嘗試";

TEST_F(NearbyStores, AFailedFirstPageShowsTheNetworkTextWhoseTapLoadsItAgain) {
  fail(kNearby);
  boot();
  EXPECT_EQ(overlayName(), "sortFloatBtn");
  EXPECT_FALSE(showsText("查無資料"));
  const engine::Text* failed = visibleText(kNetworkText);
  ASSERT_NE(failed, nullptr);
  // Empty, unlike the " - 0筆" of an empty list, because a failure gives no sum.
  EXPECT_EQ(index().countText()->text(), "");

  answer(kNearby, listAnswer(storeRecords(10), "p2", 25));
  tapOn(*failed);
  advance(16);
  const auto bodies = bodiesTo(kNearby);
  ASSERT_EQ(bodies.size(), 2u);
  // The retry repeats the first request exactly and without a page token, so it starts the list
  // over.
  EXPECT_EQ(bodies[1], bodies[0]);
  EXPECT_EQ(urlsTo(kNearby)[1].find("pageToken"), std::string::npos);
  EXPECT_FALSE(showsText(kNetworkText));
  EXPECT_EQ(cardCount(), 10u);
  EXPECT_EQ(index().countText()->text(), " - 25筆");
  EXPECT_EQ(overlayName(), "sortFloatBtn");
}

TEST_F(NearbyStores, AReloadThatNeverAnswersFailsAndItsRetryKeepsTheSort) {
  answer(kNearby, listAnswer(storeRecords(10), "p2", 25));
  boot();
  // A delay of 24 hours, 86,400,000 ms, means that only the list's own deadline can end the wait.
  answer(kNearby, listAnswer(storeRecords(3, "late"), "", 3), 24 * 3600 * 1000);
  index().selectSort(2);
  // At 100 ms short of the deadline the loading overlay is still up; the next 200 ms go past it.
  advance(PagedListCore::kAnswerDeadlineMs - 100);
  EXPECT_EQ(overlayName(), "loadProgress");
  advance(200);
  EXPECT_EQ(overlayName(), "sortFloatBtn");
  const engine::Text* failed = visibleText(kNetworkText);
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(showsText("店家s1"));
  // The overdue request is given up and not left running, so its late answer cannot fill the list
  // afterwards.
  EXPECT_EQ(http().pending(), 0u);

  answer(kNearby, listAnswer(storeRecords(2, "r"), "", 2));
  tapOn(*failed);
  advance(16);
  const auto bodies = bodiesTo(kNearby);
  ASSERT_EQ(bodies.size(), 3u);
  // The retry repeats the failed request, sort included; without it the list would not match the
  // sort the user chose.
  EXPECT_EQ(bodies[2]["sort"], "2");
  EXPECT_TRUE(showsText("店家r1"));
  EXPECT_EQ(index().countText()->text(), " - 2筆");
}

TEST_F(NearbyStores, AFailedLaterPageKeepsTheCardsUnderAStripWhoseTapAsksAgain) {
  answer(kNearby, listAnswer(storeRecords(10), "p2", 25));
  boot();
  fail(kNearby);
  scrollToEnd();
  ASSERT_EQ(bodiesTo(kNearby).size(), 2u);
  const engine::Text* failed = visibleText(kNetworkText);
  ASSERT_NE(failed, nullptr);
  // Over the foot of the list, just above the address bar.
  const engine::Bounds strip = failed->contentBounds();
  const double barTop = stage().contentHeight() - IndexScene::kAddressBarHeight;
  // The strip has to end above the bar and begin less than 40 units over it, so it covers the foot
  // of the list and leaves the bar free.
  EXPECT_LT(strip.yMax, barTop);
  EXPECT_GT(strip.yMin, barTop - 40);
  EXPECT_EQ(cardCount(), 10u);

  answer(kNearby, listAnswer(storeRecords(3, "b"), "", 25));
  tapOn(*failed);
  advance(16);
  ASSERT_EQ(bodiesTo(kNearby).size(), 3u);
  // A failed page leaves the token as it was, so the retry asks for the same page and its 3 cards
  // join the 10.
  EXPECT_NE(urlsTo(kNearby)[2].find("&pageToken=p2"), std::string::npos);
  EXPECT_FALSE(bodiesTo(kNearby)[2].contains("sort"));
  EXPECT_FALSE(showsText(kNetworkText));
  EXPECT_EQ(cardCount(), 13u);
}

TEST_F(NearbyStores, ARefusedLaterPageIsAFailureAndTheNextScrollAsksAgain) {
  answer(kNearby, listAnswer(storeRecords(10), "p2", 25));
  boot();
  // The transfer succeeds and the body is valid JSON; the error flag alone makes this a failure.
  // Taken as a page, it would look like one with no records and no token, which would end the
  // list.
  answer(kNearby, R"({"error":true,"msg":"invalid pageToken"})");
  scrollToEnd();
  ASSERT_EQ(bodiesTo(kNearby).size(), 2u);
  EXPECT_EQ(cardCount(), 10u);
  EXPECT_FALSE(showsText("查無資料"));
  EXPECT_EQ(index().countText()->text(), " - 25筆");

  answer(kNearby, listAnswer(storeRecords(3, "b"), "", 25));
  // Scrolling again is enough to retry with p2; the strip need not be tapped.
  scrollToEnd();
  ASSERT_EQ(bodiesTo(kNearby).size(), 3u);
  EXPECT_NE(urlsTo(kNearby)[2].find("&pageToken=p2"), std::string::npos);
  EXPECT_EQ(cardCount(), 13u);
}

TEST_F(NearbyStores, AnEmptyFirstPageShowsNoData) {
  answer(kNearby, listAnswer({}, "", 0));
  boot();
  EXPECT_TRUE(showsText("查無資料"));
  EXPECT_EQ(index().countText()->text(), " - 0筆");
}

TEST_F(NearbyStores, AnAbsurdAnswerIsShownAsWhatItCanMeanOrNotAtAll) {
  testing::StoreJson far;
  far.name = "遠方";
  // Huge but finite values are shown at a limit: the distance comes out as 20038公里 and the score
  // as 5, while the lowest 64-bit sum becomes 0 and not a negative count.
  far.distance = 1e308;
  far.score = 1e308;
  const nlohmann::json first = {{"result", {far.toJson()}},
                                {"nextPageToken", "p2"},
                                {"sum", std::numeric_limits<std::int64_t>::min()}};
  answer(kNearby, first.dump());
  boot();
  EXPECT_EQ(index().countText()->text(), " - 0筆");
  EXPECT_TRUE(showsText("20038公里"));
  EXPECT_TRUE(showsText("5"));

  // More records than one page may hold: a failure that keeps the list and its token.
  answer(kNearby, listAnswer(storeRecords(201, "x"), "p3", 201));
  scrollToEnd();
  ASSERT_EQ(bodiesTo(kNearby).size(), 2u);
  // The oversized page adds none of its records, not even the first ones, and its token p3 must
  // not replace p2, or the next request would skip a page.
  EXPECT_EQ(cardCount(), 1u);
  EXPECT_FALSE(showsText("店家x1"));
  EXPECT_EQ(index().heldList()->nextPageToken, "p2");
  EXPECT_EQ(overlayName(), "sortFloatBtn");
}

TEST_F(NearbyStores, AReloadDropsTheAnswerStillOnItsWay) {
  // Located after creation: the load for the defaults is still running when the load for
  // the found position starts; only the second answer fills the list.
  answer(kNearby, listAnswer(storeRecords(4, "old"), "", 4), 1000);
  // Answers are handed out in the order queued, one for each request. The first takes 1000 ms and
  // the second only 10, so the old list would arrive last and overwrite the new one if it were not
  // dropped.
  answer(kNearby, listAnswer(storeRecords(2, "new"), "", 2), 10);
  boot({.location = Location::Off});
  ASSERT_EQ(bodiesTo(kNearby).size(), 1u);
  answer("maps/api/geocode", R"({"results":[]})");
  testHost().location().emitPosition(25, 121);
  // Long enough for both delays to run out, so a late overwrite would show in the checks below.
  advance(1500);
  ASSERT_EQ(bodiesTo(kNearby).size(), 2u);
  ASSERT_TRUE(index().heldList());
  EXPECT_EQ(index().heldList()->result.size(), 2u);
  EXPECT_EQ(cardCount(), 2u);
  EXPECT_EQ(index().countText()->text(), " - 2筆");
}

TEST_F(NearbyStores, TheSortButtonComesBackAfterTheBackKeyClosedIt) {
  answer(kNearby, listAnswer(storeRecords(10), "", 10));
  boot();
  ASSERT_NE(sortButton(), nullptr);
  // The tap opens the sort button, and the back key then closes the whole overlay instead of
  // folding it back to the button.
  tapOn(*sortButton()->button());
  advance(400);
  ASSERT_TRUE(myapp().showOverlay);
  EXPECT_TRUE(index().sortButtonMark());

  backKey();
  advance(400);
  EXPECT_EQ(overlayName(), "");

  // The type filter takes the overlay's place and gives it back as it ends.
  tapOn(*index().filterButton());
  advance(400);
  ASSERT_EQ(overlayName(), "selectType");
  // The mark is off while the filter has the overlay's place and on again once the button is back.
  EXPECT_FALSE(index().sortButtonMark());
  auto* filter = dynamic_cast<SelectTypeScene*>(app().scenes().overlay());
  ASSERT_NE(filter, nullptr);
  tapOn(*filter->cancelButton());
  advance(600);
  EXPECT_EQ(overlayName(), "sortFloatBtn");
  EXPECT_TRUE(index().sortButtonMark());
  // Cancelling the filter must not reload the list.
  EXPECT_EQ(bodiesTo(kNearby).size(), 1u);

  // Closed again by the back key, it comes back at the next showing of the screen.
  tapOn(*sortButton()->button());
  advance(400);
  backKey();
  advance(400);
  ASSERT_EQ(overlayName(), "");
  tapOn(*index().searchButton());
  advance(400);
  ASSERT_EQ(sceneName(), "search_input");
  backKey();
  advance(400);
  ASSERT_EQ(sceneName(), "index");
  EXPECT_EQ(overlayName(), "sortFloatBtn");
}

TEST_F(NearbyStores, ATapOnACardOpensTheStoreAndComesBackToIndex) {
  answer(kNearby, listAnswer(storeRecords(3), "", 3));
  boot();
  // The first match is the card of the first record, whose key is s1.
  const engine::DisplayObject* card = index().list()->content().find(StoreListModel::kCardName);
  ASSERT_NE(card, nullptr);
  tapOn(*card);
  advance(300);
  ASSERT_EQ(sceneName(), "store_detail");
  const auto& params = app().scenes().scene("store_detail")->params();
  // value() falls back to "" for a missing key, so a lost parameter fails the check instead of
  // throwing.
  EXPECT_EQ(params.value("key", ""), "s1");
  EXPECT_EQ(params.value("page", ""), "index");
}

}  // namespace
}  // namespace qinghe::screens
