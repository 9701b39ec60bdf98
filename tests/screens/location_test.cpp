/*
 * Checks the way from choosing a county or town to seeing its stores, with service answers set in
 * advance and virtual time moved on by hand. The plain tests come first and cover the data
 * underneath: a choice read from scene parameters, the entries offered for a county and the table
 * of regions. The fixture then boots the app, puts area records in place and works the chooser by
 * taps. When browsing, a choice opens the result list and the chooser stays beneath it; for a
 * form, the choice goes back to the screen that asked and the chooser is removed. An answer has to
 * be set before the step that sends its request.
 */
#include "screens/stores/location.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "screens/stores/location_search_result.h"
#include "screens/stores/select_type.h"
#include "screens/stores/store_list_model.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using app::AreaChoice;
using testing::listAnswer;
using testing::storeRecords;
using Names = std::vector<std::string>;
using History = app::OneBased<std::string>;

constexpr const char* kNearby = "countyallDistance";
// The area list alone: the nearby list's address has no "/" after "countyall".
constexpr const char* kArea = "meal/test/countyall/";
// Both positions count from 1, as regionButton() and countyCell() do. The vectors from
// areaRegions() count from 0, so the south is regions[2] there.
constexpr std::size_t kSouth = 3;
constexpr std::size_t kKaohsiung = 4;

// A row without a choice expects the parameters to be refused. Kind "2" splits the data at the
// comma and needs text on both sides, so "高雄市", ",左營區" and "高雄市," all fail. Kind "1" takes the
// whole text as the county, even with a comma in it, but not an empty one. The kind has to be a
// string: the number 1 is refused.
TEST(AreaChoiceParams, ReadsWhatTheChooserPassesOn) {
  struct Case {
    engine::SceneParams params;
    std::optional<AreaChoice> choice;
  };
  const std::vector<Case> cases = {
      {{{"data", "高雄市"}, {"kind", "1"}}, AreaChoice{"高雄市", std::nullopt}},
      {{{"data", "高雄市,左營區"}, {"kind", "2"}}, AreaChoice{"高雄市", "左營區"}},
      {{{"data", "高雄市,左營區"}, {"kind", "1"}}, AreaChoice{"高雄市,左營區", std::nullopt}},
      {{{"data", "高雄市"}, {"kind", "2"}}, std::nullopt},
      {{{"data", ",左營區"}, {"kind", "2"}}, std::nullopt},
      {{{"data", "高雄市,"}, {"kind", "2"}}, std::nullopt},
      {{{"data", ""}, {"kind", "1"}}, std::nullopt},
      {{{"data", "高雄市"}, {"kind", "3"}}, std::nullopt},
      {{{"data", "高雄市"}, {"kind", 1}}, std::nullopt},
      {{{"data", "高雄市"}}, std::nullopt},
      {engine::SceneParams::object(), std::nullopt},
      {engine::SceneParams{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AreaChoice::fromParams(c.params), c.choice) << c.params.dump();
    if (!c.choice) continue;
    // The trip has to hold both ways: the choice reads back equal, and its parameters are exactly
    // those it came from, with no key added or lost.
    EXPECT_EQ(AreaChoice::fromParams(c.choice->params()), c.choice);
    EXPECT_EQ(c.choice->params(), c.params);
  }
}

// Every record whose county matches gives its whole-county entry and then its towns. A record
// without towns still gives that one entry, while a county without a record gives an empty list,
// which leaves the pane empty.
TEST(TownEntries, TheWholeCountyComesFirstThenTheTownsInOrder) {
  const app::OneBased<app::Area> areas = {{"台北市", {"中正區"}},
                                          {"高雄市", {"左營區", "三民區"}},
                                          {"高雄市", {"旗津區"}},
                                          {"嘉義縣", {}}};
  const std::vector<AreaTownEntry> kaohsiung = {
      {AreaChoice{"高雄市", std::nullopt}, "高雄市全區"},
      {AreaChoice{"高雄市", "左營區"}, "左營區"},
      {AreaChoice{"高雄市", "三民區"}, "三民區"},
      // A second record of the county adds its own whole-county entry.
      {AreaChoice{"高雄市", std::nullopt}, "高雄市全區"},
      {AreaChoice{"高雄市", "旗津區"}, "旗津區"},
  };
  EXPECT_EQ(townEntries(areas, "高雄市"), kaohsiung);
  EXPECT_EQ(townEntries(areas, "嘉義縣"),
            (std::vector<AreaTownEntry>{{AreaChoice{"嘉義縣", std::nullopt}, "嘉義縣全區"}}));
  EXPECT_TRUE(townEntries(areas, "台南市").empty());
}

TEST(AreaRegions, FiveRegionsHoldTheTwentyTwoCountiesInOrder) {
  const auto& regions = areaRegions();
  ASSERT_EQ(regions.size(), 5u);
  Names names;
  std::size_t counties = 0;
  for (const AreaRegion& r : regions) {
    names.emplace_back(r.name);
    counties += r.counties.size();
  }
  EXPECT_EQ(names, (Names{"北部", "中部", "南部", "東部", "離島"}));
  EXPECT_EQ(counties, 22u);
  EXPECT_EQ(regions[0].counties.front(), "台北市");
  // Taking one off turns the chooser's position 4 into index 3. The tests below tap cells by
  // position, so a change of order in the table would make them choose another county.
  EXPECT_EQ(regions[2].counties[kKaohsiung - 1], "高雄市");
  EXPECT_EQ(regions[4].counties.back(), "連江縣");
}

// Stands in for the add-store form: it opens the chooser for a form and keeps what each
// showing handed it.
class FormScreen final : public app::Screen {
 public:
  // The log belongs to the fixture and is held by reference, so it can be read after this screen
  // is gone and must outlive it.
  FormScreen(app::App& app, std::vector<std::optional<AreaChoice>>& shown)
      : Screen(app), shown_(shown) {}
  void create(const engine::SceneParams&) override { addToBack(); }
  void show(engine::Phase phase, const engine::SceneParams& params) override {
    // Recording in this one phase keeps it to one entry per showing. The entry is empty when the
    // parameters carry no choice, which is how a plain return differs from a chosen town.
    if (phase == engine::Phase::Will) shown_.push_back(AreaChoice::fromParams(params));
  }

 private:
  std::vector<std::optional<AreaChoice>>& shown_;
};

class AreaChooser : public testing::ScreenFixture {
 protected:
  AreaChooser() {
    // Set before boot(), because the index screen loads its nearby list without being asked.
    answer(kNearby, listAnswer(storeRecords(3, "n"), "", 3));
    // The area records are assigned after this call, so they replace whatever start-up has left in
    // the list.
    boot();
    // The areas as start-up keeps them; a county outside the table is never offered.
    myapp().areaList = {{"高雄市", {"左營區", "三民區", "苓雅區"}},
                        {"台北市", {"中正區", "大同區"}},
                        {"火星市", {"一區"}}};
  }

  // Looked up on every call, as going back or opening the chooser for a form makes an earlier
  // pointer stale. It also finds the chooser while the results are the current scene.
  LocationScene* chooser() {
    return dynamic_cast<LocationScene*>(app().scenes().scene("location"));
  }
  LocationSearchResultScene* results() {
    return dynamic_cast<LocationSearchResultScene*>(app().scenes().scene("location_search_result"));
  }
  void openChooser() {
    app::openAreaChooser(app());
    advance(300);
    // A failed ASSERT leaves this helper only; the calling test runs on.
    ASSERT_EQ(sceneName(), "location");
  }
  void openForForm() {
    // The form has to be registered and current before the chooser opens, since the chooser
    // returns to the screen in front of it in the history.
    app().registerScene("add_store",
                        [this](app::App& a) { return std::make_unique<FormScreen>(a, formShown); });
    app().gotoScene("add_store");
    advance(16);
    // Going to the form has already shown it once. Clearing that entry means that whatever is
    // logged later comes from the chooser's return.
    formShown.clear();
    app::openAreaChooserForForm(app());
    advance(300);
    ASSERT_EQ(sceneName(), "location");
  }
  void chooseKaohsiung() {
    // The region comes first, because its tap replaces the county cells among which the next line
    // looks.
    tapOn(*chooser()->regionButton(kSouth));
    tapOn(*chooser()->countyCell(kKaohsiung));
    // Longer than the marker's 500 ms move, so it is at rest before the next tap.
    advance(600);
    ASSERT_EQ(chooser()->countyName(), "高雄市");
  }
  // Takes each label from the button's direct text children, the last one if there are several. A
  // button without a text gives "?", so the result keeps one entry per button and an unlabelled
  // one shows up in the comparison.
  Names paneTexts() {
    Names out;
    for (const engine::Group* button : chooser()->paneButtons()) {
      std::string label = "?";
      for (std::size_t i = 0; i < button->numChildren(); ++i) {
        if (const auto* text = dynamic_cast<const engine::Text*>(button->child(i)))
          label = text->text();
      }
      out.push_back(label);
    }
    return out;
  }
  // countyCell() gives null past the last cell, which ends the loop. The cells' names are
  // collected, not their drawn texts, hence the "county " in the expected values.
  Names countyTexts() {
    Names out;
    for (std::size_t k = 1; chooser()->countyCell(k) != nullptr; ++k)
      out.push_back(chooser()->countyCell(k)->name());
    return out;
  }
  // Chooses pane button k (from 0) of 高雄市 and lets the results load.
  void openResults(std::size_t button) {
    openChooser();
    chooseKaohsiung();
    // Button 0 is the whole county and the towns follow in the order of their record, so button 1
    // is 左營區.
    tapOn(*chooser()->paneButtons().at(button));
    advance(300);
    ASSERT_EQ(sceneName(), "location_search_result");
  }
  // A text with "筆" is drawn: the results show no count of stores.
  bool showsACount() {
    for (const std::string& text : visibleTexts())
      if (text.find("筆") != std::string::npos) return true;
    return false;
  }
  // Adds up the children of the groups that lie directly in the content. Cards are therefore
  // counted one level down, and a direct child that is not a group adds nothing.
  std::size_t cardCount() {
    std::size_t n = 0;
    const engine::Group& content = results()->list()->content();
    for (std::size_t i = 0; i < content.numChildren(); ++i) {
      if (auto* g = dynamic_cast<const engine::Group*>(content.child(i))) n += g->numChildren();
    }
    return n;
  }
  // Jumps to the lowest offset and then drags 100 units upwards from there, as a finger pulling at
  // the end of the list would. The wait leaves time for the next page to be asked for and a prompt
  // answer to arrive.
  void scrollToEnd() {
    engine::ScrollView& list = *results()->list();
    list.setScrollY(list.maxScrollY());
    drag(160, 300, 160, 200);
    advance(400);
  }
  // Searches the current scene's view, so the same helper serves the chooser and the results.
  void tapBack() {
    const engine::DisplayObject* back = app().scenes().currentScene()->view().find("back");
    ASSERT_NE(back, nullptr);
    tapOn(*back);
    advance(300);
  }

  std::vector<std::optional<AreaChoice>> formShown;
};

TEST_F(AreaChooser, OpensOnTheNorthAndTaipei) {
  openChooser();
  EXPECT_EQ(chooser()->mode(), LocationScene::Mode::Browse);
  EXPECT_TRUE(showsText("選擇地區"));
  EXPECT_EQ(myapp().reSce, (History{"index", "location"}));
  // The chosen region's button is half transparent and the others are opaque: k = 1 expects 0.5, k
  // = 2 to 5 expect 1.
  for (std::size_t k = 1; k <= 5; ++k)
    EXPECT_DOUBLE_EQ(chooser()->regionButton(k)->alpha(), k == 1 ? 0.5 : 1) << k;
  EXPECT_EQ(countyTexts(),
            (Names{"county 台北市", "county 新北市", "county 基隆市", "county 桃園市",
                   "county 苗栗縣", "county 新竹縣", "county 新竹市"}));
  EXPECT_DOUBLE_EQ(chooser()->marker()->y(), chooser()->markerY(1));
  EXPECT_EQ(paneTexts(), (Names{"台北市全區", "中正區", "大同區"}));
}

TEST_F(AreaChooser, ARegionShowsItsCountiesAndTheFirstCountysEmptyPane) {
  openChooser();
  // Moves the choice and the marker away from the first county, so that the reset by the region
  // tap has something to undo.
  tapOn(*chooser()->countyCell(3));
  advance(600);
  tapOn(*chooser()->regionButton(kSouth));
  EXPECT_EQ(chooser()->region(), kSouth);
  EXPECT_EQ(chooser()->county(), 1u);
  EXPECT_DOUBLE_EQ(chooser()->regionButton(1)->alpha(), 1);
  EXPECT_DOUBLE_EQ(chooser()->regionButton(kSouth)->alpha(), 0.5);
  EXPECT_EQ(countyTexts(), (Names{"county 嘉義縣", "county 嘉義市", "county 台南市",
                                  "county 高雄市", "county 屏東縣"}));
  // At once, without the move.
  EXPECT_DOUBLE_EQ(chooser()->marker()->y(), chooser()->markerY(1));
  // 嘉義縣 has no area record.
  EXPECT_TRUE(chooser()->paneButtons().empty());
}

TEST_F(AreaChooser, ACountyMovesTheMarkerIn500msAndFillsThePaneTwoTownsToARow) {
  openChooser();
  tapOn(*chooser()->regionButton(kSouth));
  const double from = chooser()->markerY(1);
  const double to = chooser()->markerY(kKaohsiung);
  tapOn(*chooser()->countyCell(kKaohsiung));
  EXPECT_EQ(paneTexts(), (Names{"高雄市全區", "左營區", "三民區", "苓雅區"}));

  // With a quartic ease-out, 218 of 500 ms gives 1 - (1 - 0.436)^4, about 0.90 of the way, and
  // exactly half time gives about 0.94. Both lie between the 0.8 checked below and the end.
  advance(250 - 32);
  // A quartic ease-out is most of the way there at half time.
  const double y = chooser()->marker()->y();
  EXPECT_GT(y, from + (to - from) * 0.8);
  EXPECT_LT(y, to);
  // Together with the first wait this makes 518 ms, past the end of the move, so the marker must
  // be exactly at its goal.
  advance(300);
  EXPECT_DOUBLE_EQ(chooser()->marker()->y(), to);

  // The whole-county button has a row to itself and spans both columns. The first two towns share
  // the next row, and the third begins another row in the left column.
  const auto& buttons = chooser()->paneButtons();
  const engine::Bounds whole = buttons[0]->contentBounds();
  const engine::Bounds zuoying = buttons[1]->contentBounds();
  const engine::Bounds sanmin = buttons[2]->contentBounds();
  const engine::Bounds lingya = buttons[3]->contentBounds();
  EXPECT_DOUBLE_EQ(zuoying.yMin, sanmin.yMin);
  EXPECT_LT(zuoying.xMax, sanmin.xMin);
  EXPECT_DOUBLE_EQ(lingya.xMin, zuoying.xMin);
  EXPECT_GT(lingya.yMin, zuoying.yMax);
  EXPECT_LT(whole.yMax, zuoying.yMin);
  EXPECT_DOUBLE_EQ(whole.xMin, zuoying.xMin);
  EXPECT_DOUBLE_EQ(whole.xMax, sanmin.xMax);
}

// 火星市 has an area record but no place in the region table, and the cells are made from the table.
// The test walks through every cell of every region, since a whole-county entry would carry the
// name into a pane.
TEST_F(AreaChooser, ACountyOutsideTheTableIsNeverOffered) {
  openChooser();
  for (std::size_t region = 1; region <= areaRegions().size(); ++region) {
    tapOn(*chooser()->regionButton(region));
    for (std::size_t county = 1; chooser()->countyCell(county) != nullptr; ++county) {
      // The pane is filled by the tap itself, so it can be read while the marker is still moving.
      tapOn(*chooser()->countyCell(county));
      for (const std::string& text : paneTexts())
        EXPECT_EQ(text.find("火星市"), std::string::npos) << text;
    }
  }
}

// One pane button, counted from 0, with the data and kind that choosing it must send.
struct ChoiceCase {
  const char* name;
  std::size_t button;
  std::string data;
  std::string kind;
};

class AreaChoices : public AreaChooser, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(AreaChoices, BrowsingOpensTheResultsTitledAsSent) {
  const ChoiceCase& c = GetParam();
  answer(kArea, listAnswer(storeRecords(10, "a"), "", 12));
  openResults(c.button);
  const auto& params = results()->params();
  EXPECT_EQ(params.value("data", ""), c.data);
  EXPECT_EQ(params.value("kind", ""), c.kind);
  // The same text serves as scene parameter, title and the name in the request, so a town is
  // titled with its county and the comma.
  EXPECT_EQ(results()->titleText()->text(), c.data);
  EXPECT_TRUE(showsText(c.data));
  EXPECT_FALSE(showsACount());

  const auto bodies = bodiesTo(kArea);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["name"], c.data);
  EXPECT_EQ(bodies[0]["kind"], c.kind);
  // With no type chosen, the request carries an empty string, not a missing or null value.
  EXPECT_EQ(bodies[0]["type"], "");
  // User comes directly after the question mark here. On later pages the token takes that place.
  EXPECT_NE(urlsTo(kArea)[0].find("countyall/?User=test-device"), std::string::npos);
  EXPECT_EQ(urlsTo(kArea)[0].find("pageToken"), std::string::npos);
  EXPECT_EQ(cardCount(), 10u);
  EXPECT_EQ(overlayName(), "");

  // The chooser stays as it was left.
  EXPECT_EQ(myapp().reSce, (History{"index", "location", "location_search_result"}));
  ASSERT_NE(chooser(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kaohsiung, AreaChoices,
                         ::testing::Values(ChoiceCase{"WholeCounty", 0, "高雄市", "1"},
                                           ChoiceCase{"Town", 1, "高雄市,左營區", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AreaChooser, FormModeOffersTownsOnlyAndHandsTheTownBackToTheForm) {
  openForForm();
  EXPECT_EQ(chooser()->mode(), LocationScene::Mode::Form);
  EXPECT_EQ(myapp().reSce, (History{"index", "add_store", "location"}));
  chooseKaohsiung();
  // The whole-county entry stays in the pane in form mode but is dimmed. Its tap must change
  // nothing: no change of scene, no request and nothing handed to the form.
  engine::Group* whole = chooser()->paneButtons().at(0);
  EXPECT_DOUBLE_EQ(whole->alpha(), 0.5);
  tapOn(*whole);
  advance(300);
  ASSERT_EQ(sceneName(), "location");
  EXPECT_TRUE(urlsTo(kArea).empty());
  EXPECT_TRUE(formShown.empty());

  tapOn(*chooser()->paneButtons().at(1));
  advance(300);
  EXPECT_EQ(sceneName(), "add_store");
  ASSERT_EQ(formShown.size(), 1u);
  EXPECT_EQ(formShown[0], (AreaChoice{"高雄市", "左營區"}));
  // The chooser leaves the history and is destroyed on its return to the form, unlike in browsing,
  // where it waits under the results.
  EXPECT_EQ(myapp().reSce, (History{"index", "add_store"}));
  EXPECT_FALSE(app().scenes().hasScene("location"));
  EXPECT_TRUE(urlsTo(kArea).empty());
}

struct BackCase {
  const char* name;
  // True for the back key, false for the button drawn on the screen.
  bool key;
};

class AreaBack : public AreaChooser, public ::testing::WithParamInterface<BackCase> {
 protected:
  // Either way 300 ms have passed on return, as tapBack() does its own waiting, so the next scene
  // can be checked at once.
  void goBack() {
    if (GetParam().key) {
      backKey();
      advance(300);
    } else {
      tapBack();
    }
  }
};

TEST_P(AreaBack, TheChooserGoesBackToWhereItWasOpenedAndIsRemoved) {
  openChooser();
  goBack();
  EXPECT_EQ(sceneName(), "index");
  EXPECT_EQ(myapp().reSce, (History{"index"}));
  EXPECT_FALSE(app().scenes().hasScene("location"));

  // The same app opens the chooser again, now from the form, so the way back has to follow the
  // history and cannot be fixed to index.
  openForForm();
  goBack();
  EXPECT_EQ(sceneName(), "add_store");
  ASSERT_EQ(formShown.size(), 1u);
  // Going back shows the form again but hands it no choice.
  EXPECT_EQ(formShown[0], std::nullopt);
  EXPECT_EQ(myapp().reSce, (History{"index", "add_store"}));
  EXPECT_FALSE(app().scenes().hasScene("location"));
}

TEST_P(AreaBack, TheResultsReturnToTheChooserAsLeftAndEmptyTheTypeSelection) {
  answer(kArea, listAnswer(storeRecords(3, "a"), "", 3));
  openResults(1);
  // Set directly, without the filter, to show that leaving the results is what empties the
  // selection.
  myapp().selectType = {"全素"};
  goBack();
  EXPECT_EQ(sceneName(), "location");
  EXPECT_FALSE(app().scenes().hasScene("location_search_result"));
  EXPECT_TRUE(myapp().selectType.empty());
  EXPECT_EQ(myapp().reSce, (History{"index", "location"}));
  EXPECT_EQ(chooser()->region(), kSouth);
  EXPECT_EQ(chooser()->county(), kKaohsiung);
  EXPECT_EQ(paneTexts(), (Names{"高雄市全區", "左營區", "三民區", "苓雅區"}));
  EXPECT_TRUE(showsText("左營區"));
}

INSTANTIATE_TEST_SUITE_P(Ways, AreaBack,
                         ::testing::Values(BackCase{"BackButton", false},
                                           BackCase{"BackKey", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AreaChooser, LaterResultPagesPutTheTokenFirst) {
  // Three characters of this token must be escaped in the address: "+" becomes %2B, "/" becomes
  // %2F and "=" becomes %3D.
  answer(kArea, listAnswer(storeRecords(10, "a"), "t+/=", 25));
  openResults(1);
  ASSERT_EQ(cardCount(), 10u);

  // The second request fails. The list has to keep its ten cards and its token, so the third
  // request repeats the second one's address.
  fail(kArea);
  scrollToEnd();
  ASSERT_EQ(urlsTo(kArea).size(), 2u);
  EXPECT_EQ(cardCount(), 10u);

  answer(kArea, listAnswer(storeRecords(3, "b"), "", 99));
  scrollToEnd();
  const auto urls = urlsTo(kArea);
  ASSERT_EQ(urls.size(), 3u);
  for (std::size_t i : {1u, 2u})
    EXPECT_NE(urls[i].find("countyall/?pageToken=t%2B%2F%3D&User=test-device"), std::string::npos)
        << urls[i];
  EXPECT_EQ(bodiesTo(kArea)[2]["name"], "高雄市,左營區");
  EXPECT_EQ(cardCount(), 13u);
  EXPECT_EQ(results()->heldList()->result.size(), 13u);
  EXPECT_FALSE(showsACount());

  // The last page came with an empty token, so reaching the end again leaves the count at three
  // requests.
  scrollToEnd();
  EXPECT_EQ(urlsTo(kArea).size(), 3u);
}

TEST_F(AreaChooser, AFailedFirstPageShowsTheNetworkTextWhoseTapAsksAgain) {
  fail(kArea);
  openResults(0);
  EXPECT_EQ(overlayName(), "");
  // The failure text alone takes the list's place.
  EXPECT_EQ(results()->list()->content().numChildren(), 1u);
  EXPECT_FALSE(showsText("查無資料"));
  const engine::Text* failed = visibleText("網路異常,請稍候再次嘗試");
  ASSERT_NE(failed, nullptr);
  // Reaching the end must not repeat a failed first page. The text found above is tapped
  // afterwards, so the scroll has to leave it in place.
  scrollToEnd();
  EXPECT_EQ(urlsTo(kArea).size(), 1u);

  answer(kArea, listAnswer(storeRecords(2, "a"), "", 2));
  tapOn(*failed);
  advance(16);
  ASSERT_EQ(urlsTo(kArea).size(), 2u);
  // The retry sends the same place and type, again without a token.
  EXPECT_EQ(bodiesTo(kArea)[1], bodiesTo(kArea)[0]);
  EXPECT_EQ(urlsTo(kArea)[1].find("pageToken"), std::string::npos);
  EXPECT_EQ(cardCount(), 2u);
  EXPECT_FALSE(showsText("網路異常,請稍候再次嘗試"));
}

TEST_F(AreaChooser, AnEmptyFirstPageShowsNoData) {
  answer(kArea, listAnswer({}, "", 0));
  openResults(0);
  EXPECT_TRUE(showsText("查無資料"));
  EXPECT_FALSE(showsACount());
}

TEST_F(AreaChooser, ConfirmingTheTypeFilterReloadsThePageOneWithTheNewTypes) {
  // This list leaves the token "old" behind, which must not turn up in any request after the
  // filter is confirmed.
  answer(kArea, listAnswer(storeRecords(10, "a"), "old", 25));
  openResults(1);
  tapOn(*results()->filterButton());
  advance(300);
  ASSERT_EQ(overlayName(), "selectType");
  auto* filter = dynamic_cast<SelectTypeScene*>(app().scenes().overlay());
  ASSERT_NE(filter, nullptr);
  // Boxes 2 and 3 are used next, so at least three rows are needed.
  ASSERT_GE(filter->rowCount(), 3u);
  tapOn(filter->box(2)->box());
  tapOn(filter->box(3)->box());
  // The request is expected to carry the chosen types in row order, joined by a comma.
  const std::string types = myapp().typeList(2) + "," + myapp().typeList(3);

  answer(kArea, listAnswer(storeRecords(2, "b"), "", 2));
  tapOn(*filter->confirmButton());
  // The reload is sent some time after the confirming tap: nothing has gone out after 150 ms, and
  // the request is there by 250 ms.
  advance(150);
  EXPECT_EQ(urlsTo(kArea).size(), 1u);
  advance(100);
  ASSERT_EQ(urlsTo(kArea).size(), 2u);
  EXPECT_EQ(urlsTo(kArea)[1].find("pageToken"), std::string::npos);
  EXPECT_EQ(bodiesTo(kArea)[1]["type"], types);
  EXPECT_EQ(bodiesTo(kArea)[1]["name"], "高雄市,左營區");
  advance(300);
  EXPECT_EQ(cardCount(), 2u);
  EXPECT_FALSE(showsText("店家a1"));
  EXPECT_TRUE(showsText("店家b1"));
  EXPECT_FALSE(showsACount());
  EXPECT_EQ(results()->heldList()->nextPageToken, "");

  // The last page had no token, whatever the first list held.
  scrollToEnd();
  EXPECT_EQ(urlsTo(kArea).size(), 2u);
}

TEST_F(AreaChooser, ATouchHeldWhenTheFilterOpensOpensNoStoreAfterItCloses) {
  answer(kArea, listAnswer(storeRecords(3, "a"), "", 3));
  openResults(1);
  const engine::DisplayObject* card = results()->list()->content().find(StoreListModel::kCardName);
  ASSERT_NE(card, nullptr);
  const engine::Bounds b = card->contentBounds();
  const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
  // The finger goes down on a card and stays there while the filter opens and closes. Lifting it
  // at the same point would count as a tap on the card if the press were still remembered.
  press(x, y);
  advance(16);
  // Opened by a call, not a tap on the button, because the touch is already in use.
  showSelectType(app(), {}, {});
  advance(300);
  auto* filter = dynamic_cast<SelectTypeScene*>(app().scenes().overlay());
  ASSERT_NE(filter, nullptr);
  app().scenes().hideOverlay(*filter);
  advance(300);
  release(x, y);
  advance(300);
  EXPECT_EQ(sceneName(), "location_search_result");
}

TEST_F(AreaChooser, AnAnswerAfterTheResultsHaveGoneTouchesNothing) {
  // The 1000 ms delay keeps the answer on its way while the results open and are left again, 300
  // ms each.
  answer(kArea, listAnswer(storeRecords(3, "a"), "", 3), 1000);
  openResults(1);
  ASSERT_EQ(overlayName(), "loadProgress");
  backKey();
  advance(300);
  ASSERT_EQ(sceneName(), "location");
  // Leaving the results also takes down the progress overlay, without waiting for the answer that
  // would otherwise end it.
  EXPECT_EQ(overlayName(), "");
  advance(1000);
  EXPECT_EQ(sceneName(), "location");
  EXPECT_EQ(overlayName(), "");
  EXPECT_FALSE(app().scenes().hasScene("location_search_result"));
  EXPECT_FALSE(showsText("店家a1"));
}

TEST_F(AreaChooser, AChooserLeftForTheResultsIsMadeAnewForAForm) {
  answer(kArea, listAnswer(storeRecords(3, "a"), "", 3));
  openResults(1);
  // A browsing chooser still lies under the results at this point. Form mode and region 1, instead
  // of the south chosen before, show that it was replaced and not reused.
  app::openAreaChooserForForm(app());
  advance(300);
  ASSERT_EQ(sceneName(), "location");
  EXPECT_EQ(chooser()->mode(), LocationScene::Mode::Form);
  EXPECT_EQ(chooser()->region(), 1u);
}

TEST_F(AreaChooser, ResultsWithoutAPlaceAskForNothing) {
  // No parameters are given, so there is no choice. Neither the opening nor selectLevel() may then
  // send a request, and the no-data text stands in for the list.
  app().gotoScene("location_search_result");
  advance(100);
  ASSERT_NE(results(), nullptr);
  EXPECT_FALSE(results()->choice().has_value());
  EXPECT_TRUE(showsText("查無資料"));
  EXPECT_TRUE(urlsTo(kArea).empty());
  results()->selectLevel();
  advance(300);
  EXPECT_TRUE(urlsTo(kArea).empty());
}

}  // namespace
}  // namespace qinghe::screens
