/*
 * Drives the store search through typing, submitting, paging, clearing and leaving, and checks the
 * field, the cards, the held list and the requests. SetUp() opens the search from "index", so a
 * test starts with an empty, focused field. Keys go through native() to the field with the focus,
 * and since submitting takes the focus away, tests set it again before editing. Replies are queued
 * before the step that asks for them. Requests add up over a test, so their count gives away a
 * search sent without need.
 */
#include "screens/stores/search_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "engine/native/native_ui.h"
#include "screens/stores/store_list_model.h"
#include "screens/title_bar.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;

constexpr const char* kSearch = "meal/test/storesall";
// Marks a press of the backspace key in a list of changes, in place of text to type.
constexpr const char* kBackspace = "<backspace>";

// Takes a string because a Chinese character fills several bytes in UTF-8, while the fill
// constructor of std::string repeats a single char.
std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += piece;
  return out;
}

class StoreSearch : public testing::ScreenFixture {
 protected:
  // Boots to `index` and opens the search from there.
  void SetUp() override {
    answer("countyallDistance", listAnswer(storeRecords(1), "", 1));
    boot();
    // A fatal failure in SetUp() keeps gtest from running the test body, so the tests can rely on
    // the search being open.
    ASSERT_EQ(sceneName(), "index");
    app::openStoreSearch(app());
    advance(300);
    ASSERT_EQ(sceneName(), "search_input");
  }

  SearchInputScene& search() {
    auto* scene = dynamic_cast<SearchInputScene*>(app().scenes().scene("search_input"));
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  engine::NativeUi& native() { return app().native(); }
  engine::TextInput& field() { return *search().field(); }
  bool focused() { return native().focus() == search().field(); }
  // Needs the field to have the focus. The 16 ms are enough for a reply queued without delay to
  // arrive, so tests can count cards right afterwards.
  void submit() {
    native().pressReturn();
    advance(16);
  }
  // Cards sit two levels down: the content holds groups, and the cards are those groups' children
  // named kCardName. They come back in tree order, so a later page follows the earlier one. The
  // static_cast rests on the name alone, so that name must stay reserved for groups.
  std::vector<engine::Group*> cards() {
    std::vector<engine::Group*> out;
    const engine::Group& content = search().list()->content();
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
  // Jumps to the end and then drags 100 points upwards, so the list gets a real gesture there,
  // which is what asks for the next page. With no list held, the same steps must send nothing.
  void scrollToEnd() {
    engine::ScrollView& list = *search().list();
    list.setScrollY(list.maxScrollY());
    drag(160, 300, 160, 200);
    advance(400);
  }
};

TEST_F(StoreSearch, OpensWithThePlaceholderAndTheKeyboardUp) {
  EXPECT_TRUE(focused());
  EXPECT_TRUE(search().editing());
  EXPECT_EQ(field().placeholder(), "請輸入店家名稱");
  EXPECT_EQ(field().returnKey(), engine::ReturnKey::Done);
  EXPECT_EQ(field().autocorrect(), engine::Autocorrect::Off);
  EXPECT_EQ(field().background(), engine::Background::Off);
  EXPECT_DOUBLE_EQ(field().textSize(), 18);
  EXPECT_FALSE(search().clearButton()->visible());
  EXPECT_EQ(myapp().reSce.back(), "search_input");
}

// The limit counts characters, not bytes: 30 times "素" is 90 bytes in UTF-8 and is kept whole. A
// change that passes it is dropped entirely, not cut to fit: 25 characters and a paste of 6 would
// make 31, so 25 remain, not 30.
TEST_F(StoreSearch, AChangeThatPassesThirtyCharactersIsUndone) {
  const struct Case {
    const char* label;
    // Each entry arrives as one change (a key, a commit of the input method or a paste).
    std::vector<std::string> typed;
    std::string kept;
  } cases[] = {
      {"30 Chinese, then a 31st", {repeat("素", 30), "食"}, repeat("素", 30)},
      {"30 ASCII, then a 31st", {repeat("a", 30), "b"}, repeat("a", 30)},
      {"29 ASCII and a Chinese make 30", {repeat("a", 29), "素"}, repeat("a", 29) + "素"},
      {"a paste past the limit goes whole", {repeat("a", 25), "素食素食素食"}, repeat("a", 25)},
      {"the text kept takes a change within the limit",
       {repeat("素", 30), "食", kBackspace, "麵"},
       repeat("素", 29) + "麵"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    field().setText("");
    for (const std::string& change : c.typed) {
      if (change == kBackspace)
        native().pressBackspace();
      else
        native().typeText(change);
    }
    EXPECT_EQ(field().text(), c.kept);
  }
  EXPECT_TRUE(http().requestsTo(kSearch).empty());
}

TEST_F(StoreSearch, TheReturnKeyClosesTheKeyboardAndSearchesOnlyForAText) {
  submit();
  EXPECT_FALSE(focused());
  EXPECT_FALSE(search().editing());
  EXPECT_TRUE(http().requestsTo(kSearch).empty());
  EXPECT_EQ(overlayName(), "");

  native().setFocus(search().field());
  // The 100 ms delay leaves time to see the loading overlay before the reply comes.
  answer(kSearch, listAnswer(storeRecords(3), ""), 100);
  native().typeText("蔬食");
  submit();
  EXPECT_FALSE(focused());
  EXPECT_EQ(overlayName(), "loadProgress");
  const auto bodies = bodiesTo(kSearch);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0],
            (nlohmann::json{{"name", "蔬食"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}}));
  const std::string url = urlsTo(kSearch)[0];
  EXPECT_NE(url.find("storesall/?User=test-device"), std::string::npos) << url;
  // A first page has no token to send, so the parameter is left out rather than sent empty.
  EXPECT_EQ(url.find("pageToken"), std::string::npos);

  advance(200);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(cards().size(), 3u);
  EXPECT_TRUE(showsText("店家s1"));
  EXPECT_EQ(search().searchedText(), "蔬食");
  ASSERT_NE(search().heldList(), nullptr);
}

TEST_F(StoreSearch, AnEditAfterASearchRemovesTheCardsAndSendsNothing) {
  // The token "p2" promises another page. Without it, the scroll at the end would send nothing
  // whether or not the edit had dropped the list.
  answer(kSearch, listAnswer(storeRecords(3), "p2"));
  native().typeText("蔬食");
  submit();
  ASSERT_EQ(cards().size(), 3u);

  native().setFocus(search().field());
  EXPECT_EQ(cards().size(), 3u);  // taking the focus changes nothing
  native().typeText("館");
  EXPECT_TRUE(cards().empty());
  EXPECT_EQ(search().heldList(), nullptr);
  EXPECT_EQ(http().requestsTo(kSearch).size(), 1u);

  // With no list held the end of the view asks for nothing.
  scrollToEnd();
  EXPECT_EQ(http().requestsTo(kSearch).size(), 1u);
}

TEST_F(StoreSearch, ConfirmingTheSameTextTwiceShowsTheFirstPageOnce) {
  answer(kSearch, listAnswer(storeRecords(4), ""));
  answer(kSearch, listAnswer(storeRecords(4), ""));
  native().typeText("素");
  submit();
  native().setFocus(search().field());
  submit();
  EXPECT_EQ(http().requestsTo(kSearch).size(), 2u);
  // The second answer replaces the first; appended to it, the cards would number 8.
  EXPECT_EQ(cards().size(), 4u);
  EXPECT_EQ(search().heldList()->result.size(), 4u);
}

TEST_F(StoreSearch, TheClearControlEmptiesTheFieldDropsTheResultsAndKeepsTheKeyboard) {
  // Hidden and not tappable while the field is empty.
  const engine::Button& clear = *search().clearButton();
  EXPECT_FALSE(clear.visible());
  // The focus is cleared first because a working clear control gives it back, as it does after the
  // search below. A tap that got through would therefore show here.
  native().clearFocus();
  tapOn(clear.area());
  EXPECT_FALSE(focused());

  native().setFocus(search().field());
  answer(kSearch, listAnswer(storeRecords(2), ""));
  native().typeText("蔬");
  EXPECT_TRUE(clear.visible());
  submit();
  ASSERT_EQ(cards().size(), 2u);

  tapOn(clear.area());
  advance(100);
  EXPECT_EQ(field().text(), "");
  EXPECT_TRUE(focused());
  EXPECT_TRUE(search().editing());
  EXPECT_TRUE(cards().empty());
  EXPECT_EQ(search().heldList(), nullptr);
  EXPECT_FALSE(clear.visible());
  EXPECT_EQ(http().requestsTo(kSearch).size(), 1u);

  // Backspacing the field empty hides the control too.
  native().typeText("ab");
  EXPECT_TRUE(clear.visible());
  native().pressBackspace();
  native().pressBackspace();
  EXPECT_FALSE(clear.visible());
}

TEST_F(StoreSearch, NothingFoundOffersTheAddStoreFormAndShowsTheOfferAgainOnReturn) {
  answer(kSearch, listAnswer({}, ""));
  native().typeText("不存在的店");
  submit();
  EXPECT_TRUE(showsText("查無資料"));
  const engine::Text* link = visibleText("要新增店家嗎？");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->style().color, myapp().mainColor1);
  EXPECT_EQ(search().heldList(), nullptr);
  EXPECT_TRUE(cards().empty());

  tapOn(*link);
  advance(300);
  ASSERT_EQ(sceneName(), "add_store");
  // The search scene stays alive behind the form, which is why the text and the offer come back
  // without a second request.
  EXPECT_TRUE(app().scenes().hasScene("search_input"));

  backKey();
  advance(300);
  ASSERT_EQ(sceneName(), "search_input");
  EXPECT_TRUE(showsText("查無資料"));
  EXPECT_TRUE(showsText("要新增店家嗎？"));
  EXPECT_EQ(field().text(), "不存在的店");
  EXPECT_TRUE(focused());
  EXPECT_EQ(http().requestsTo(kSearch).size(), 1u);
}

TEST_F(StoreSearch, AnEmptyFirstPageEndsTheSearchWhateverItsToken) {
  answer(kSearch, listAnswer({}, "p2"));
  native().typeText("不存在的店");
  submit();
  EXPECT_TRUE(showsText("要新增店家嗎？"));
  EXPECT_EQ(search().heldList(), nullptr);

  // These three stores wait for a request that must not come: if "p2" were followed, the request
  // count would be 2 and cards would appear.
  answer(kSearch, listAnswer(storeRecords(3, "x"), "p3"));
  scrollToEnd();
  scrollToEnd();
  EXPECT_EQ(http().requestsTo(kSearch).size(), 1u);
  EXPECT_EQ(overlayName(), "");
  EXPECT_TRUE(showsText("查無資料"));
  EXPECT_TRUE(cards().empty());
}

TEST_F(StoreSearch, AFailedSearchShowsTheNetworkTextWhoseTapSearchesAgain) {
  fail(kSearch);
  native().typeText("素");
  submit();
  EXPECT_EQ(overlayName(), "");
  EXPECT_FALSE(showsText("查無資料"));
  EXPECT_FALSE(showsText("要新增店家嗎？"));
  // A failure has its own text, apart from the one for nothing found, and that text doubles as the
  // retry control.
  const engine::Text* failed = visibleText("網路異常,請稍候再次嘗試");
  ASSERT_NE(failed, nullptr);

  answer(kSearch, listAnswer(storeRecords(2, "a"), ""));
  tapOn(*failed);
  advance(16);
  ASSERT_EQ(http().requestsTo(kSearch).size(), 2u);
  EXPECT_EQ(bodiesTo(kSearch)[1]["name"], "素");
  EXPECT_EQ(cards().size(), 2u);
  EXPECT_FALSE(showsText("網路異常,請稍候再次嘗試"));
}

TEST_F(StoreSearch, LaterPagesFollowAtTheEndWithTheSearchedTextAndAFailedOneIsAskedAgain) {
  // The characters +, / and = have a meaning in a URL, so "tok+/=" has to go out as tok%2B%2F%3D.
  answer(kSearch, listAnswer(storeRecords(10, "a"), "tok+/="));
  native().typeText("素");
  submit();
  ASSERT_EQ(cards().size(), 10u);

  fail(kSearch);
  scrollToEnd();
  ASSERT_EQ(http().requestsTo(kSearch).size(), 2u);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(cards().size(), 10u);

  answer(kSearch, listAnswer(storeRecords(5, "b"), ""));
  scrollToEnd();
  const auto urls = urlsTo(kSearch);
  ASSERT_EQ(urls.size(), 3u);
  // Both later requests carry the same token, because the failed page left the held list and its
  // place in the results as they were.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_NE(urls[i].find("?User=test-device&pageToken=tok%2B%2F%3D"), std::string::npos)
        << urls[i];
    EXPECT_EQ(bodiesTo(kSearch)[i]["name"], "素");
  }
  const auto all = cards();
  ASSERT_EQ(all.size(), 15u);
  const StoreCardGeometry geometry{stage().contentWidth()};
  // Index 10 is the eleventh card and the first of the second page. cardTop() counts from 1, so
  // the second page carries on the spacing of the first.
  EXPECT_DOUBLE_EQ(all[10]->y(), geometry.cardTop(11));
  EXPECT_EQ(search().heldList()->result.size(), 15u);

  // The last page had no token.
  scrollToEnd();
  EXPECT_EQ(http().requestsTo(kSearch).size(), 3u);
}

TEST_F(StoreSearch, ACardOpensTheStoreAndTheSearchComesBackAsItWasWithTheKeyboardUp) {
  answer(kSearch, listAnswer(storeRecords(3), ""));
  native().typeText("素");
  submit();
  tapOn(*cards().at(1));
  advance(300);
  ASSERT_EQ(sceneName(), "store_detail");
  EXPECT_EQ(app().scenes().scene("store_detail")->params().value("key", ""), "s2");
  EXPECT_EQ(app().scenes().scene("store_detail")->params().value("page", ""), "search_input");
  EXPECT_FALSE(field().shown());

  backKey();
  advance(300);
  ASSERT_EQ(sceneName(), "search_input");
  EXPECT_TRUE(field().shown());
  // submit() had closed the keyboard before the card was tapped, so the focus here is set anew by
  // the return.
  EXPECT_TRUE(focused());
  EXPECT_EQ(cards().size(), 3u);
  EXPECT_EQ(http().requestsTo(kSearch).size(), 1u);
}

TEST_F(StoreSearch, TheBackControlLeavesForTheScreenBeforeAndDropsTheAnswerOnItsWay) {
  answer(kSearch, listAnswer(storeRecords(3), ""), 500);
  native().typeText("素");
  submit();
  EXPECT_EQ(overlayName(), "loadProgress");
  // The loading overlay is modal, so the back key leaves while the request runs.
  backKey();
  advance(300);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(app().scenes().hasScene("search_input"));
  EXPECT_EQ(myapp().reSce.back(), "index");
  EXPECT_EQ(native().focus(), nullptr);
  // This is 900 ms after sending, well past the 500 ms reply, so an answer acting on the screen
  // that was left would have shown by now.
  advance(600);
  EXPECT_EQ(sceneName(), "index");

  app::openStoreSearch(app());
  advance(300);
  ASSERT_EQ(sceneName(), "search_input");
  EXPECT_EQ(field().text(), "");  // made anew
  const double barMiddle = titleBarHeight(stage()) / 2;
  tap(20, barMiddle);
  advance(300);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(app().scenes().hasScene("search_input"));
}

}  // namespace
}  // namespace qinghe::screens
