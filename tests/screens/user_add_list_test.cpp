/*
 * Tests the list of stores proposed by users: what a card shows, how pages are loaded and joined,
 * and where taps lead. The fixture boots the app to `index`; each test then queues answers for the
 * list, opens the scene and inspects the card groups in its scroll view. The answer has to be
 * queued before open(), because the list is requested as the scene comes up. Later pages are asked
 * for by scrolling to the end, and the recorded URLs show how often and with which token the
 * backend was asked.
 */
#include "screens/store/user_add_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/store/user_add_store_list_model.h"
#include "screens/stores/store_list_model.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::StoreJson;

// Serves both to queue answers and to find the requests again, so it has to match the first page
// and the later ones alike.
constexpr const char* kList = "meal/test/addmealdata";

// A proposal as the backend lists it: a store record with `createdat`.
nlohmann::json proposal(const StoreJson& store, const std::string& createdat) {
  nlohmann::json j = store.toJson();
  j["createdat"] = createdat;
  return j;
}

std::vector<nlohmann::json> proposals(int n, const std::string& prefix) {
  std::vector<nlohmann::json> out;
  for (int i = 1; i <= n; ++i) {
    StoreJson s;
    s.key = prefix + std::to_string(i);
    s.name = "提案" + prefix + std::to_string(i);
    s.distance = 0;
    // The remainder keeps the day to one digit after the "0": record 1 gets 02, record 8 gets 09,
    // record 9 gets 01 and record 10 gets 02.
    out.push_back(proposal(s, "2024-05-0" + std::to_string(i % 9 + 1) + " 10:00:00"));
  }
  return out;
}

class UserAddedStores : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    // `index` loads its own store list during boot(), so this answer must be there first.
    answer("countyallDistance", listAnswer(testing::storeRecords(1), "", 1));
    // The types given here decide which of a record's types become badges; the badge counts below
    // depend on them.
    boot({.types = {"蛋奶素", "西式", "中式", "火鍋"}});
    ASSERT_EQ(sceneName(), "index");
  }

  // Opens the list as the side menu does.
  void open() {
    app().gotoScene("user_add_list");
    // One frame is enough for the scene change and for an answer without delay.
    advance(16);
    ASSERT_EQ(sceneName(), "user_add_list");
  }
  UserAddListScene& screen() {
    // The scene has to exist, so call open() first. The reference ends with the scene: after
    // removeScene() and another open(), fetch it again.
    auto* scene = dynamic_cast<UserAddListScene*>(app().scenes().scene("user_add_list"));
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  std::vector<engine::Group*> cards() {
    std::vector<engine::Group*> out;
    // Cards sit two levels down: the content holds groups, and the cards are those groups'
    // children with the card name. They come out in tree order, which the paging tests use as the
    // order of the records. Other children, whatever they are, are passed over.
    const engine::Group& content = screen().list()->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      auto* group = dynamic_cast<engine::Group*>(content.child(i));
      if (group == nullptr) continue;
      for (std::size_t j = 0; j < group->numChildren(); ++j) {
        if (group->child(j)->name() == UserAddStoreListModel::kCardName)
          out.push_back(static_cast<engine::Group*>(group->child(j)));
      }
    }
    return out;
  }
  static std::string textOf(const engine::Group& card, const std::string& name) {
    const auto* text = dynamic_cast<const engine::Text*>(card.find(name));
    return text ? text->text() : "<none>";
  }
  void scrollToEnd() {
    engine::ScrollView& list = *screen().list();
    // The jump brings the list to its end, and the drag of 100 upwards then gives it a real touch
    // there. The 400 ms leave time for the list to settle and for an answer without delay to
    // arrive.
    list.setScrollY(list.maxScrollY());
    drag(160, 300, 160, 200);
    advance(400);
  }
};

// The two limits differ by one. A name stays whole up to a length of 17; from 18 on, its first 18
// characters are kept and "..." is added, even if nothing was cut off. An address stays whole up
// to 18 and is cut to 19 in the same way.
TEST_F(UserAddedStores, ACardShowsTheDateTheStateAndTheCutNameAndAddress) {
  const std::string chinese17 = "一二三四五六七八九十一二三四五六七";
  const std::string chinese18 = chinese17 + "八";
  const std::string chinese19 = chinese18 + "九";
  const struct Case {
    std::string name, shownName;
    std::string address, shownAddress;
  } cases[] = {
      {chinese17, chinese17, chinese18, chinese18},
      {chinese18, chinese18 + "...", chinese19, chinese19 + "..."},
      {chinese19, chinese18 + "...", chinese19 + "十", chinese19 + "..."},
      // Lower-case letters count half: 34 of them make 17.
      {std::string(34, 'a'), std::string(34, 'a'), "高雄市左營區", "高雄市左營區"},
      {std::string(36, 'a'), std::string(36, 'a') + "...", "", ""},
  };
  std::vector<nlohmann::json> records;
  for (const Case& c : cases) {
    StoreJson s;
    s.key = "p" + std::to_string(records.size() + 1);
    s.name = c.name;
    s.address = c.address;
    records.push_back(proposal(s, "2024-05-01 12:34:56"));
  }
  answer(kList, listAnswer(records, ""));
  open();
  const auto all = cards();
  // Stops the test on a wrong count, since the loop uses one index for both the cards and the
  // cases.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(textOf(*all[i], "name"), cases[i].shownName);
    EXPECT_EQ(textOf(*all[i], "address"), cases[i].shownAddress);
    EXPECT_EQ(textOf(*all[i], "date"), "更新日期：2024-05-01 12:34:56");
    EXPECT_EQ(textOf(*all[i], "state"), "審核中");
    // The name keeps to one line beside the state.
    const auto* name = dynamic_cast<const engine::Text*>(all[i]->find("name"));
    EXPECT_EQ(name->metrics().lines, 1);
    // The right edge of the name has to end before the left edge of the state, even for the
    // longest names with their dots.
    EXPECT_LT(name->contentBounds().xMax, all[i]->find("state")->contentBounds().xMin);
  }
  const auto* date = dynamic_cast<const engine::Text*>(all[0]->find("date"));
  EXPECT_EQ(date->style().color, myapp().mainColor3);
  EXPECT_EQ(dynamic_cast<const engine::Text*>(all[0]->find("state"))->style().color,
            myapp().mainColor3);
  EXPECT_TRUE(showsText("審核中"));
  EXPECT_TRUE(showsText("審核中"));  // the title
}

// Only an empty phone is replaced by "未填寫"; a single space is shown as it is. A distance of 0
// gives no distance text, 523 is shown in metres, and 1234 becomes 1.2 kilometres.
TEST_F(UserAddedStores, ACardShowsPhoneDistanceAndBadgesButNeitherStarNorClosedLine) {
  const struct Case {
    const char* phone;
    nlohmann::json distance;
    const char* shownPhone;
    const char* shownDistance;
  } cases[] = {
      {"", 0, "未填寫", "<none>"},
      {"07-1234567", 1234, "07-1234567", "1.2公里"},
      {" ", 523, " ", "523公尺"},
  };
  std::vector<nlohmann::json> records;
  for (const Case& c : cases) {
    StoreJson s;
    s.key = "p" + std::to_string(records.size() + 1);
    s.phone = c.phone;
    s.distance = c.distance;
    // With three closing reports and the default score of 4, the record has something to show for
    // both the star and the closed line, so their absence below means that this list leaves them
    // out.
    s.closed2 = 3;
    // Both types are among those given to boot(), so two badges are expected, each made of two
    // children.
    s.type = {"西式", "中式"};
    records.push_back(proposal(s, "2024-05-01 12:34:56"));
  }
  answer(kList, listAnswer(records, ""));
  open();
  const auto all = cards();
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(cases[i].shownPhone);
    EXPECT_EQ(textOf(*all[i], "phone"), cases[i].shownPhone);
    EXPECT_EQ(textOf(*all[i], "distance"), cases[i].shownDistance);
    EXPECT_EQ(all[i]->find("star"), nullptr);
    EXPECT_EQ(all[i]->find("closed"), nullptr);
    const auto* badges = dynamic_cast<const engine::Group*>(all[i]->find("badges"));
    ASSERT_NE(badges, nullptr);
    // A box and a label per badge.
    EXPECT_EQ(badges->numChildren(), 4u);
  }
  EXPECT_FALSE(showsText("舉報歇業3次"));
}

TEST_F(UserAddedStores, LoadsOnceWithTheDeviceAndTheLoadingOverlay) {
  // The delay of 100 ms outlasts the single frame in open(), so the loading overlay can be seen
  // before the answer comes.
  answer(kList, listAnswer(proposals(2, "a"), ""), 100);
  open();
  EXPECT_EQ(overlayName(), "loadProgress");
  advance(200);
  EXPECT_EQ(overlayName(), "");
  const auto urls = urlsTo(kList);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_NE(urls[0].find("addmealdata?User=test-device"), std::string::npos) << urls[0];
  // The first page is asked for without a token; the parameter appears only once an answer has
  // supplied one.
  EXPECT_EQ(urls[0].find("pageToken"), std::string::npos);
  EXPECT_TRUE(http().requestsTo(kList)[0].body.empty());
  EXPECT_EQ(cards().size(), 2u);
  EXPECT_EQ(myapp().reSce.back(), "user_add_list");
}

TEST_F(UserAddedStores, AnEmptyFirstPageShowsTheSampleCardThatOpensNothingAndAFailureShowsNone) {
  const struct Case {
    const char* label;
    bool fails;
    std::size_t cards;
  } cases[] = {{"empty", false, 1}, {"failed", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both rounds share one app. Removing the scene makes open() build a new one that sends its
    // request again, instead of showing the state of the round before.
    app().scenes().removeScene("user_add_list");
    advance(16);
    if (c.fails)
      fail(kList);
    else
      answer(kList, listAnswer({}, ""));
    open();
    advance(16);
    EXPECT_EQ(overlayName(), "");
    // The sample stands for an answer that came and was empty. After a failure there is neither a
    // sample nor a card.
    EXPECT_EQ(screen().showsSample(), !c.fails);
    const auto all = cards();
    ASSERT_EQ(all.size(), c.cards);
    EXPECT_FALSE(showsText("查無資料"));
    if (all.empty()) continue;
    const engine::Group& sample = *all[0];
    EXPECT_EQ(textOf(sample, "date"), "更新日期：2016-01-01 00:00:00");
    EXPECT_EQ(textOf(sample, "name"), "晨露蔬食園 (範例店家)");
    EXPECT_EQ(textOf(sample, "phone"), "未填寫");
    EXPECT_EQ(textOf(sample, "distance"), "<none>");
    EXPECT_EQ(textOf(sample, "state"), "審核中");
    // 西式, 中式 and 火鍋 are listed types; 簡餐 and 小吃 are not.
    EXPECT_EQ(dynamic_cast<const engine::Group*>(sample.find("badges"))->numChildren(), 6u);
    // The sample is not part of the held list.
    EXPECT_TRUE(screen().heldList()->result.empty());

    // The tap is followed by as much time as a real card gets to open its detail page, so a late
    // scene change would be noticed.
    tapOn(sample);
    advance(300);
    EXPECT_EQ(sceneName(), "user_add_list");
    EXPECT_FALSE(app().scenes().hasScene("store_detail"));
  }
}

TEST_F(UserAddedStores, ACardOpensTheStoreDetailWithItsKeyAndThisPage) {
  answer(kList, listAnswer(proposals(3, "a"), ""));
  open();
  // Index 2 is the third card, made from the record with key a3.
  tapOn(*cards().at(2));
  advance(300);
  ASSERT_EQ(sceneName(), "store_detail");
  const engine::SceneParams& params = app().scenes().scene("store_detail")->params();
  EXPECT_EQ(params.value("key", ""), "a3");
  EXPECT_EQ(params.value("page", ""), "user_add_list");
}

TEST_F(UserAddedStores, LaterPagesAddTheirCardsBelowAndAFailedOneIsAskedAgain) {
  // The token holds three characters that must be escaped in a query: + becomes %2B, / becomes %2F
  // and = becomes %3D.
  answer(kList, listAnswer(proposals(10, "a"), "tok+/="));
  open();
  const std::vector<engine::Group*> firstPage = cards();
  ASSERT_EQ(firstPage.size(), 10u);

  // A failed page must leave the token as it was. The second and the third request are therefore
  // expected with the same token, and the ten cards stay in place between them.
  fail(kList);
  scrollToEnd();
  EXPECT_EQ(urlsTo(kList).size(), 2u);
  EXPECT_EQ(cards().size(), 10u);
  EXPECT_EQ(overlayName(), "");

  answer(kList, listAnswer(proposals(3, "b"), ""));
  scrollToEnd();
  const auto urls = urlsTo(kList);
  ASSERT_EQ(urls.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i)
    EXPECT_NE(urls[i].find("?User=test-device&pageToken=tok%2B%2F%3D"), std::string::npos)
        << urls[i];
  const auto all = cards();
  ASSERT_EQ(all.size(), 13u);
  // Pointers are compared, not texts: adding a page must keep the existing card objects rather
  // than build the list anew.
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(all[i], firstPage[i]);
  // cardTop() counts from 1 while the vector counts from 0, so the first card of the second page,
  // index 10, stands at cardTop(11).
  const StoreCardGeometry geometry{stage().contentWidth()};
  EXPECT_DOUBLE_EQ(all[10]->y(), geometry.cardTop(11));
  EXPECT_DOUBLE_EQ(all[12]->y(), geometry.cardTop(13));
  EXPECT_EQ(textOf(*all[10], "name"), "提案b1");
  EXPECT_EQ(screen().heldList()->result.size(), 13u);

  // "" ends the paging.
  scrollToEnd();
  EXPECT_EQ(urlsTo(kList).size(), 3u);
}

TEST_F(UserAddedStores, RecordsOfAPageAfterAnEmptyFirstOneTakeTheSamplesPlace) {
  // The page is empty but carries a token, so the sample is shown and the list can still ask for
  // more.
  answer(kList, listAnswer({}, "more"));
  open();
  ASSERT_TRUE(screen().showsSample());
  answer(kList, listAnswer(proposals(2, "b"), ""));
  scrollToEnd();
  ASSERT_EQ(urlsTo(kList).size(), 2u);
  const auto all = cards();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_FALSE(screen().showsSample());
  EXPECT_EQ(textOf(*all[0], "name"), "提案b1");
  // The first real record takes the top position, with no gap left where the sample stood.
  EXPECT_DOUBLE_EQ(all[0]->y(), StoreCardGeometry{stage().contentWidth()}.cardTop(1));
}

TEST_F(UserAddedStores, TheAddButtonOpensTheFormAndTheListIsNotLoadedAgainOnReturn) {
  answer(kList, listAnswer(proposals(2, "a"), ""));
  open();
  tapOn(screen().addButton()->area());
  advance(300);
  ASSERT_EQ(sceneName(), "add_store");
  // The list scene stays alive beneath the form, so coming back shows the same cards and the
  // request count remains 1.
  backKey();
  advance(300);
  ASSERT_EQ(sceneName(), "user_add_list");
  EXPECT_EQ(urlsTo(kList).size(), 1u);
  EXPECT_EQ(cards().size(), 2u);

  // Made anew (from the side menu), it asks again.
  app().scenes().removeScene("user_add_list");
  answer(kList, listAnswer(proposals(3, "a"), ""));
  open();
  EXPECT_EQ(urlsTo(kList).size(), 2u);
  EXPECT_EQ(cards().size(), 3u);
}

}  // namespace
}  // namespace qinghe::screens
