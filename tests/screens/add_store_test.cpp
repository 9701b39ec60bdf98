/*
 * Fills in the form for a new store as a user would, by taps, typed text and the area chooser, and
 * checks what is sent and what the form shows afterwards. A proposal takes a fixed path: the form
 * checks the required values, an alert asks for confirmation, the address is looked up for its
 * position, and then the store is posted with that position. Answers for the last two steps have
 * to be queued before the confirmation, since the second request follows the first without the
 * test doing anything. Several tests take a snapshot of the visible form and compare it later, to
 * show that a failure or a detour loses nothing entered. Waits follow the screen's timings, and a
 * tip on the screen hides the form's native fields until it has faded.
 */
#include "screens/store/add_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "app/state/text_code.h"
#include "engine/native/native_ui.h"
#include "screens/stores/location.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::BootOptions;
using testing::Location;

// kGeocode and kAddStore are parts of the two request URLs, used to queue answers and to find what
// was sent.
constexpr const char* kGeocode = "maps/api/geocode/json?address=";
constexpr const char* kAddStore = "meal/test/addmeal?";
constexpr const char* kIncomplete = "地址(縣市,鄉鎮區)、店名、餐廳類型請輸入(選擇)完成";
constexpr const char* kLocateFailed = "定位失敗,請開啟裝置定位功能";

// Builds the part of a geocoding answer that the form needs: results[0].geometry.location with lat
// and lng. The third opening brace before "geometry" matters, as it makes results an array with
// one object and not the object itself.
std::string geocodeAnswer(double lat, double lng) {
  const nlohmann::json answer = {
      {"status", "OK"},
      {"results", {{{"geometry", {{"location", {{"lat", lat}, {"lng", lng}}}}}}}}};
  return answer.dump();
}

// An answer that arrived but names no place, as opposed to fail(), where no usable answer comes at
// all.
std::string geocodeStatus(const std::string& status) {
  return nlohmann::json{{"status", status}, {"results", nlohmann::json::array()}}.dump();
}

class AddStore : public testing::ScreenFixture {
 protected:
  // Boots to `index` and opens the form from there.
  void open(BootOptions options = {}) {
    // Queued ahead of boot() so that the index page gets its list. The options set the location
    // state and the store types the app starts with.
    answer("countyallDistance", testing::listAnswer(testing::storeRecords(1), "", 1));
    boot(options);
    ASSERT_EQ(sceneName(), "index");
    reopen();
  }
  // Opens a fresh form over the screen shown now.
  void reopen() {
    // Needs a screen to be shown already, because the form returns to it. The 300 ms let the
    // change of screen finish.
    app::openAddStore(app());
    advance(300);
    ASSERT_EQ(sceneName(), "add_store");
  }

  // Looked up each time, since many tests close the form and open another.
  AddStoreScene& form() {
    auto* scene = dynamic_cast<AddStoreScene*>(app().scenes().scene("add_store"));
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  engine::NativeUi& native() { return app().native(); }
  engine::TextInput& field(FormField f) { return *form().field(f); }

  // Scrolls the form to its top (the title bar comes back) or its end.
  // Both close the keyboard first and wait for the page to settle.
  void toTop() {
    native().clearFocus();
    form().formView()->scrollToTop();
    advance(200);
  }
  void toEnd() {
    native().clearFocus();
    form().formView()->setScrollY(form().formView()->maxScrollY());
    advance(200);
  }
  // Taps the middle of where the field is now. It doesn't scroll, so the field has to be on the
  // screen.
  void tapField(FormField f) {
    const engine::Bounds b = field(f).bounds();
    tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
  }
  // Taps the field (it takes the keyboard focus) and types text.
  void type(FormField f, const std::string& text) {
    // The form goes back to the top first, because an earlier field may have slid or scrolled the
    // page. The focus is checked before typing, as the text goes to whichever field holds it.
    toTop();
    tapField(f);
    ASSERT_EQ(native().focus(), &field(f));
    native().typeText(text);
    // The page has slid for the keyboard.
    advance(200);
  }
  // These values are enough for sending, because the first store type is already checked on a new
  // form.
  void fillRequired() {
    chooseArea("高雄市", "左營區");
    type(FormField::Street, "中正路400號");
    type(FormField::Name, "青禾蔬食");
  }
  // Taps a chooser and picks the town in the area chooser, which returns to the form.
  void chooseArea(const std::string& county, const std::string& town, bool countyChooser = true) {
    // Both choosers lead to the same area screen, and countyChooser says which of them is tapped.
    toTop();
    tapOn(countyChooser ? *form().countyChooser() : *form().townChooser());
    advance(300);
    ASSERT_EQ(sceneName(), "location");
    auto* chooser = dynamic_cast<LocationScene*>(app().scenes().currentScene());
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->mode(), LocationScene::Mode::Form);
    const auto& regions = areaRegions();
    // Finds the county in the region table to learn which region button and which cell to tap.
    // Both are counted from 1, hence the + 1. The loops go on after a match, so they rely on a
    // county standing in one region; an unknown county taps nothing and the search for the town
    // then fails.
    for (std::size_t r = 0; r < regions.size(); ++r) {
      const auto& counties = regions[r].counties;
      for (std::size_t c = 0; c < counties.size(); ++c) {
        if (counties[c] != county) continue;
        tapOn(*chooser->regionButton(r + 1));
        tapOn(*chooser->countyCell(c + 1));
        advance(600);
      }
    }
    const engine::Text* entry = visibleText(town);
    ASSERT_NE(entry, nullptr) << town;
    tapOn(*entry);
    advance(300);
    ASSERT_EQ(sceneName(), "add_store");
  }
  void send() {
    // The button has to be in view to be tapped, and the title bar is away while the form is
    // scrolled.
    toTop();
    tapOn(*form().sendButton());
    advance(16);
  }
  void confirm(const std::string& button = "確定") {
    ASSERT_TRUE(native().pressAlertButton(button));
    advance(16);
  }
  // The filled form sent and confirmed, with the geocoding answered.
  void proposeWith(const std::string& geocode) {
    // The lookup is answered here, but a test that expects it to succeed must have queued the
    // answer for kAddStore before this call. The steps of 16 ms are about one frame each.
    answer(kGeocode, geocode);
    send();
    confirm();
    advance(16);
  }
  // Everything the user can see of the form.
  struct Shown {
    std::vector<std::string> texts;
    std::string county, town;
    std::vector<bool> boxes;
    bool owner = false, card = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  Shown shown() {
    Shown s;
    // Goes by the order of the field table, so two snapshots line up and can be compared as whole
    // lists.
    for (const FormFieldSpec& spec : formFieldSpecs())
      s.texts.push_back(field(spec.field).text());
    s.county = form().countyText()->text();
    s.town = form().townText()->text();
    for (const engine::Switch* box : form().typeBoxes())
      s.boxes.push_back(box->isOn());
    // One radio of each pair is enough, as the other is its opposite.
    s.owner = form().ownerRadio(true)->isOn();
    s.card = form().cardRadio(true)->isOn();
    return s;
  }
};

TEST_F(AddStore, FieldsHaveTheirLabelsColoursPlaceholdersAndKeyboards) {
  open();
  struct Case {
    FormField field;
    const char* label;
    bool red;
    const char* placeholder;
    engine::KeyboardType keyboard;
  };
  using K = engine::KeyboardType;
  const Case cases[] = {
      {FormField::Street, "地址：", true, "中正路400號", K::Default},
      {FormField::Name, "店名：", true, "素食餐廳", K::Default},
      {FormField::Phone, "電話：", false, "07-7654321", K::Number},
      {FormField::BankingHours, "營業時間：", false, "9:30-21:00", K::Default},
      {FormField::Url, "網址：", false, "http://", K::Url},
      {FormField::Holiday, "公休日：", false, "隔週星期一", K::Default},
      {FormField::Directions, "說明：", false, "", K::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const engine::Text* label = form().label(c.label);
    ASSERT_NE(label, nullptr);
    // Required fields have labels in mainColor3. Comparing with the flag checks both sides, so an
    // optional field with a red label fails as well.
    EXPECT_EQ(label->style().color == myapp().mainColor3, c.red);
    engine::TextInput& f = field(c.field);
    EXPECT_EQ(f.placeholder(), c.placeholder);
    EXPECT_EQ(f.keyboardType(), c.keyboard);
    EXPECT_EQ(f.autocorrect(), engine::Autocorrect::Off);
    EXPECT_EQ(f.spellCheck(), engine::SpellCheck::Off);
    EXPECT_TRUE(f.text().empty());
    EXPECT_TRUE(f.shown());
  }
  EXPECT_EQ(form().label("餐廳類型：")->style().color, myapp().mainColor3);
  EXPECT_NE(form().label("餐廳業者：")->style().color, myapp().mainColor3);
  EXPECT_NE(form().label("可刷卡：")->style().color, myapp().mainColor3);
  EXPECT_TRUE(showsText("縣市"));
  EXPECT_TRUE(showsText("鄉鎮區"));
  EXPECT_TRUE(showsText("新增店家"));
}

TEST_F(AddStore, TypesStandInEightyPointColumnsWithTheFirstChecked) {
  // typeList: 所有分類, then the longest first: 蛋奶素 五辛素 鍋邊素 全素 中式.
  open({.types = {"全素", "蛋奶素", "五辛素", "中式", "鍋邊素"}});
  const auto& boxes = form().typeBoxes();
  ASSERT_EQ(boxes.size(), 5u);
  // Names of the same length keep the order they were passed in, and the entry for all types gets
  // no box.
  const std::vector<std::string> labels = {"蛋奶素", "五辛素", "鍋邊素", "全素", "中式"};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(labels[i]);
    EXPECT_EQ(boxes[i]->label(), labels[i]);
    EXPECT_EQ(boxes[i]->isOn(), i == 0);
    // Three columns fit before 60 points short of the right edge; then a row 25 lower.
    EXPECT_DOUBLE_EQ(boxes[i]->x(), boxes[0]->x() + AddStoreScene::kTypeColumn * (i % 3));
    // Box 4, for example, is in column 1 of row 1: 80 to the right of the first and 25 below it.
    EXPECT_DOUBLE_EQ(boxes[i]->y(), boxes[0]->y() + AddStoreScene::kTypeRow * (i / 3));
  }
  EXPECT_GT(boxes[0]->x(), form().label("餐廳類型：")->contentBounds().xMax);
  EXPECT_TRUE(form().ownerRadio(true)->isOn());
  EXPECT_FALSE(form().ownerRadio(false)->isOn());
  EXPECT_TRUE(form().cardRadio(true)->isOn());
  EXPECT_FALSE(form().cardRadio(false)->isOn());
}

// With no boxes to push them down, the radio rows must still come below the label and in their
// order. The form can't be completed in this state, however much else is filled in.
TEST_F(AddStore, WithoutTypesTheRadioRowsFollowTheTypeLabel) {
  open({.types = {}});
  EXPECT_TRUE(form().typeBoxes().empty());
  EXPECT_GT(form().label("餐廳業者：")->y(), form().label("餐廳類型：")->y());
  EXPECT_GT(form().label("可刷卡：")->y(), form().label("餐廳業者：")->y());
  // Nothing can be sent without a type.
  fillRequired();
  send();
  EXPECT_TRUE(showsText(kIncomplete));
}

TEST_F(AddStore, StatusLineShowsThePlaceFoundOrTheFailure) {
  open({.location = Location::Found});
  // The place comes from the position found at the start. It is shown in the status line alone;
  // the choosers and the street wait for the location button.
  EXPECT_EQ(form().statusLine()->text(), "台北市信義區信義路五段7號");
  // Nothing is filled in before the button is used.
  EXPECT_TRUE(showsText("縣市"));
  EXPECT_TRUE(field(FormField::Street).text().empty());
}

TEST_F(AddStore, StatusLineSaysLocatingFailedWithoutAPosition) {
  open({.location = Location::Off});
  EXPECT_EQ(form().statusLine()->text(), kLocateFailed);
}

TEST_F(AddStore, EveryMissingRequiredValueGivesTheTipAndSendsNothing) {
  open();
  struct Case {
    const char* what;
    bool area, street, type;
    const char* name;
  };
  // Each case leaves out one thing and fills in the rest. An empty name means that nothing is
  // typed, while the spaces, an ideographic one among them, are typed and must count as no name.
  const Case cases[] = {
      {"no county or town", false, true, true, "青禾"},
      {"no street", true, false, true, "青禾"},
      {"no name", true, true, true, ""},
      {"a name of spaces only", true, true, true, " \u3000 "},
      {"no type", true, true, false, "青禾"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.area) chooseArea("高雄市", "左營區");
    if (c.street) type(FormField::Street, "中正路400號");
    if (*c.name != '\0') type(FormField::Name, c.name);
    // The first type is checked from the start, so this tap clears it and leaves none.
    if (!c.type) tapOn(*form().typeBoxes().front());
    send();
    EXPECT_EQ(overlayName(), "alertTip");
    EXPECT_TRUE(showsText(kIncomplete));
    EXPECT_FALSE(native().currentAlert().has_value());
    // Fully visible for 3000 ms after its 200 ms fade-in, then a 500 ms fade.
    advance(3200 + 450);
    // The tip lives 200 + 3000 + 500 = 3700 ms. It is still there at about 3650 and gone at about
    // 3750.
    EXPECT_EQ(overlayName(), "alertTip");
    advance(100);
    EXPECT_EQ(overlayName(), "");
    EXPECT_TRUE(urlsTo(kGeocode).empty());
    EXPECT_TRUE(urlsTo(kAddStore).empty());
    // A fresh form for the next case.
    app().backPrePage();
    advance(300);
    reopen();
  }
}

TEST_F(AddStore, AnUntouchedFormWithAreaStreetAndNameAsksToConfirm) {
  open();
  fillRequired();
  send();
  const auto alert = native().currentAlert();
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "");
  EXPECT_EQ(alert->message, "確定新增？");
  EXPECT_EQ(alert->buttons, (std::vector<std::string>{"取消", "確定"}));
  // Asking for the confirmation has also closed the keyboard.
  EXPECT_EQ(native().focus(), nullptr);
  // Cancelling must stop before the first request, so even after a second neither the lookup nor
  // the proposal has been sent.
  confirm("取消");
  advance(1000);
  EXPECT_TRUE(urlsTo(kGeocode).empty());
  EXPECT_TRUE(urlsTo(kAddStore).empty());
  EXPECT_FALSE(form().sending());
}

TEST_F(AddStore, TheAddressIsLookedUpAndSentWithItsPositionAsQAndLl) {
  open();
  fillRequired();
  type(FormField::Phone, "07-5550000");
  type(FormField::BankingHours, "11:00-20:00");
  type(FormField::Url, "http://veg.example");
  type(FormField::Holiday, "星期一");
  type(FormField::Directions, "捷運站旁");
  // Checked types go in their on-screen order, whatever order they were ticked in.
  toTop();
  // Ticked third box first, then the second, with the first checked already. The proposal must
  // still list them from first to third.
  tapOn(*form().typeBoxes()[2]);
  tapOn(*form().typeBoxes()[1]);
  // Queued before the lookup is answered, because the proposal is sent as soon as the position is
  // known.
  answer(kAddStore, R"({"error": false, "msg": "新增成功，審核中"})");
  proposeWith(geocodeAnswer(22.6812345678901234, 120.2987654321));

  const auto geocodes = urlsTo(kGeocode);
  ASSERT_EQ(geocodes.size(), 1u);
  EXPECT_NE(geocodes[0].find(std::string("address=") +
                             app::textCode::urlencode("高雄市左營區中正路400號") +
                             "&language=zh_TW&sensor=false"),
            std::string::npos);
  const auto bodies = bodiesTo(kAddStore);
  ASSERT_EQ(bodies.size(), 1u);
  // The address is county, town and street run together, encoded in the lookup's URL but plain
  // here. In q and ll the latitude comes first and a plus joins the two; the long latitude is
  // shortened to 22.68123456789.
  const nlohmann::json expected = {{"name", "青禾蔬食"},
                                   {"address", "高雄市左營區中正路400號"},
                                   {"phone", "07-5550000"},
                                   {"holiday", "星期一"},
                                   {"banking_hours", "11:00-20:00"},
                                   {"url", "http://veg.example"},
                                   {"owner", "true"},
                                   {"type", "蛋奶素,五辛素,全素"},
                                   {"iscard", "是"},
                                   {"area", "左營區"},
                                   {"county", "高雄市"},
                                   {"directions", "捷運站旁"},
                                   {"q", "22.68123456789+120.2987654321"},
                                   {"ll", "22.68123456789+120.2987654321"}};
  EXPECT_EQ(bodies[0], expected) << bodies[0].dump();
}

TEST_F(AddStore, RadioChoicesGiveOwnerAndIscard) {
  open();
  struct Case {
    bool owner, card;
    const char* ownerSent;
    const char* cardSent;
  };
  const Case cases[] = {
      {true, true, "true", "是"},
      {false, true, "false", "是"},
      {true, false, "true", "否"},
      {false, false, "false", "否"},
  };
  // Counts the proposals so far, so that each round must add exactly one.
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ownerSent) + c.cardSent);
    fillRequired();
    toEnd();
    tapOn(*form().ownerRadio(c.owner));
    tapOn(*form().cardRadio(c.card));
    EXPECT_NE(form().ownerRadio(true)->isOn(), form().ownerRadio(false)->isOn());
    EXPECT_NE(form().cardRadio(true)->isOn(), form().cardRadio(false)->isOn());
    // The refusal keeps the form open, which lets the four combinations run on the same form one
    // after another.
    answer(kAddStore, R"({"error": true, "msg": "再試一次"})");
    proposeWith(geocodeAnswer(22.6, 120.3));
    const auto bodies = bodiesTo(kAddStore);
    ASSERT_EQ(bodies.size(), ++sent);
    EXPECT_EQ(bodies.back()["owner"], c.ownerSent);
    EXPECT_EQ(bodies.back()["iscard"], c.cardSent);
    // Waits out the refusal's tip, which lasts 3700 ms, so that it doesn't cover the form in the
    // next round.
    advance(4000);
  }
}

TEST_F(AddStore, AnAddressTheGeocodingCannotPlaceSendsNothingAndSaysSo) {
  open();
  fillRequired();
  // Taken when the form is complete and compared once the tip has gone.
  const Shown before = shown();
  proposeWith(geocodeStatus("ZERO_RESULTS"));
  EXPECT_TRUE(urlsTo(kAddStore).empty());
  EXPECT_TRUE(showsText("查無此地址的位置,請確認縣市、鄉鎮區與地址"));
  EXPECT_EQ(overlayName(), "alertTip");
  EXPECT_EQ(sceneName(), "add_store");
  EXPECT_FALSE(form().sending());
  advance(4000);
  EXPECT_EQ(shown(), before);
  // The user can send again.
  answer(kAddStore, R"({"error": false})");
  // A second try on the same form must go through, which shows that the failed lookup has released
  // it for sending.
  proposeWith(geocodeAnswer(22.6, 120.3));
  EXPECT_EQ(bodiesTo(kAddStore).size(), 1u);
}

TEST_F(AddStore, AFailedGeocodingSaysTheNetworkFailed) {
  open();
  fillRequired();
  // The steps of proposeWith() are written out here, because that helper would queue an answer for
  // the lookup.
  fail(kGeocode);
  send();
  confirm();
  advance(16);
  EXPECT_TRUE(urlsTo(kAddStore).empty());
  EXPECT_TRUE(showsText("網路異常,請稍候再次嘗試"));
  EXPECT_FALSE(form().sending());
}

TEST_F(AddStore, ARefusalShowsItsMsgForThreeSecondsAndKeepsTheForm) {
  open();
  fillRequired();
  type(FormField::Phone, "07-1234567");
  const Shown before = shown();
  // The delay of 100 ms keeps the proposal under way long enough to see the loading overlay.
  answer(kAddStore, R"({"error": true, "msg": "查無此鄉鎮區"})", 100);
  proposeWith(geocodeAnswer(22.6, 120.3));
  EXPECT_EQ(overlayName(), "loadProgress");
  advance(100);
  EXPECT_TRUE(showsText("查無此鄉鎮區"));
  EXPECT_EQ(overlayName(), "alertTip");
  advance(3200 + 450);
  EXPECT_EQ(overlayName(), "alertTip");
  advance(100);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(sceneName(), "add_store");
  EXPECT_EQ(shown(), before);
  EXPECT_FALSE(form().sending());
}

TEST_F(AddStore, ARefusalWithAnErrorStatusShowsItsMsgToo) {
  open();
  fillRequired();
  // Queued directly to give the answer its status. The message in the body must be shown even with
  // 429, instead of the network text that a request without an answer gets.
  http().answer(kAddStore,
                engine::HttpResponse{.status = 429,
                                     .body = R"({"error":true,"msg":"操作太頻繁，請稍後再試"})"});
  proposeWith(geocodeAnswer(22.6, 120.3));
  EXPECT_TRUE(showsText("操作太頻繁，請稍後再試"));
  EXPECT_EQ(sceneName(), "add_store");
}

TEST_F(AddStore, AFailedProposalKeepsTheFormAndSaysTheNetworkFailed) {
  open();
  fillRequired();
  const Shown before = shown();
  fail(kAddStore);
  proposeWith(geocodeAnswer(22.6, 120.3));
  EXPECT_TRUE(showsText("網路異常,請稍候再次嘗試"));
  EXPECT_EQ(sceneName(), "add_store");
  EXPECT_EQ(shown(), before);
  EXPECT_FALSE(form().sending());
}

TEST_F(AddStore, SuccessSaysSoAndGoesToIndexAsTheMenusCurrentEntry) {
  open();
  // Set to another entry first, so that the 2 checked below can only come from the successful
  // proposal.
  myapp().selectPage = 5;
  fillRequired();
  answer(kAddStore, R"({"error": false, "msg": "新增成功，審核中"})");
  proposeWith(geocodeAnswer(22.6, 120.3));
  EXPECT_TRUE(showsText("新增成功"));
  // The form takes no second proposal meanwhile.
  tapOn(*form().sendButton());
  // No confirmation appears, although the form is still on the screen with its values.
  EXPECT_FALSE(native().currentAlert().has_value());
  // The form stays for 1500 ms after the success: it is still on top at 1400, and the next 400
  // cover the leaving and the change of screen.
  advance(1400);
  EXPECT_EQ(sceneName(), "add_store");
  advance(100 + 300);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_EQ(myapp().selectPage, 2);
  EXPECT_FALSE(app().scenes().hasScene("add_store"));
  // The history is down to index, so nothing is left that the back key could return to.
  EXPECT_EQ(myapp().reSce, (app::OneBased<std::string>{"index"}));
  EXPECT_EQ(bodiesTo(kAddStore).size(), 1u);
  // The back key no longer leads to the form.
  backKey();
  EXPECT_FALSE(app().scenes().hasScene("add_store"));
}

TEST_F(AddStore, AProposalFromTheUserAddedListIsListedThereNextTime) {
  constexpr const char* kList = "meal/test/addmealdata";
  answer("countyallDistance", testing::listAnswer(testing::storeRecords(1), "", 1));
  answer(kList, testing::listAnswer({}, ""));
  boot();
  // The form is opened over the list of added stores, which is why this test doesn't use open(),
  // where index lies below.
  app().gotoScene("user_add_list");
  advance(16);
  ASSERT_EQ(sceneName(), "user_add_list");
  reopen();
  fillRequired();
  answer(kAddStore, R"({"error": false, "msg": "新增成功，審核中"})");
  proposeWith(geocodeAnswer(22.6, 120.3));
  advance(1900);
  ASSERT_EQ(sceneName(), "index");
  // The list is removed along with the form. Had it been kept, it would come back with its old
  // content and make no second request.
  EXPECT_FALSE(app().scenes().hasScene("user_add_list"));

  // As the side menu opens it: made anew, it asks for the list again.
  answer(kList, testing::listAnswer({}, ""));
  app().gotoScene("user_add_list");
  advance(16);
  EXPECT_EQ(sceneName(), "user_add_list");
  EXPECT_EQ(urlsTo(kList).size(), 2u);
}

TEST_F(AddStore, EverythingEnteredStaysAcrossTheAreaChooser) {
  open();
  type(FormField::Street, "中正路400號");
  type(FormField::Name, "青禾蔬食");
  type(FormField::Phone, "07-5550000");
  type(FormField::BankingHours, "11:00-20:00");
  type(FormField::Url, "http://veg.example");
  type(FormField::Holiday, "星期一");
  type(FormField::Directions, "巷口");
  toEnd();
  tapOn(*form().typeBoxes()[1]);
  tapOn(*form().ownerRadio(false));
  tapOn(*form().cardRadio(false));
  // A copy of the state before the detour. Just the county and town are changed in it, so any
  // other difference after the return fails.
  Shown expected = shown();
  chooseArea("高雄市", "三民區");
  expected.county = "高雄市";
  expected.town = "三民區";
  EXPECT_EQ(shown(), expected);
  EXPECT_EQ(form().countyText()->style().color, (engine::Color{0, 0, 0, 1}));
  EXPECT_EQ(form().townText()->style().color, (engine::Color{0, 0, 0, 1}));
  // Choosing again, from the town chooser, replaces the area only.
  chooseArea("高雄市", "左營區", false);
  expected.town = "左營區";
  EXPECT_EQ(shown(), expected);
  for (const FormFieldSpec& spec : formFieldSpecs())
    EXPECT_TRUE(field(spec.field).shown()) << spec.name;
}

TEST_F(AddStore, TheChooserLeftWithoutAChoiceChangesNothing) {
  open();
  type(FormField::Name, "青禾蔬食");
  const Shown before = shown();
  tapOn(*form().townChooser());
  advance(300);
  ASSERT_EQ(sceneName(), "location");
  // The form's native fields have to hide while the area screen is on top, and the form is still
  // alive beneath it.
  EXPECT_FALSE(field(FormField::Name).shown());
  backKey();
  advance(300);
  EXPECT_EQ(sceneName(), "add_store");
  EXPECT_EQ(shown(), before);
}

TEST_F(AddStore, AWholeCountyIsNoChoiceForTheForm) {
  open();
  app().gotoScene("index");
  advance(300);
  // A choice with a county and no town, handed to the form the way the area screen would return
  // it. The form must keep both prompts instead of taking half an area.
  app().gotoScene("add_store", {engine::Effect::None, 0, app::AreaChoice{"高雄市", {}}.params()});
  advance(16);
  ASSERT_EQ(sceneName(), "add_store");
  EXPECT_EQ(form().countyText()->text(), "縣市");
  EXPECT_EQ(form().townText()->text(), "鄉鎮區");
}

TEST_F(AddStore, TheLocationButtonIsBusyForTwoSecondsAndFillsThePlaceAfterHalfOne) {
  open({.location = Location::Found});
  const int starts = testHost().location().starts();
  // These are the values the form reads half a second after the tap. They differ from the place in
  // the status line, so the test can tell when the reading happens.
  myapp().county = "高雄市";
  myapp().towns = "左營區";
  myapp().address = "博愛二路1號";
  tapOn(*form().locationButton());
  EXPECT_TRUE(form().locating());
  EXPECT_EQ(testHost().location().starts(), starts + 1);
  // The checks fall at 400, 500, 1900 and 2000 ms after the first tap: not yet filled, filled,
  // still busy, free again. A tap during that time starts no new location request, and one at the
  // end does.
  advance(400);
  EXPECT_TRUE(showsText("縣市"));
  EXPECT_EQ(form().statusLine()->text(), "台北市信義區信義路五段7號");
  // A second tap while busy restarts nothing.
  tapOn(*form().locationButton());
  EXPECT_EQ(testHost().location().starts(), starts + 1);
  advance(100);
  EXPECT_EQ(form().statusLine()->text(), "高雄市左營區博愛二路1號");
  EXPECT_EQ(form().countyText()->text(), "高雄市");
  EXPECT_EQ(form().townText()->text(), "左營區");
  EXPECT_EQ(form().countyText()->style().color, (engine::Color{0, 0, 0, 1}));
  EXPECT_EQ(field(FormField::Street).text(), "博愛二路1號");
  advance(1400);
  EXPECT_TRUE(form().locating());
  advance(100);
  EXPECT_FALSE(form().locating());
  tapOn(*form().locationButton());
  EXPECT_EQ(testHost().location().starts(), starts + 2);
}

// While the geocoding has named nothing, county, town and address still hold their defaults
// (高雄市左營區), which say nothing of the position found in Taipei: the form takes none of them.
TEST_F(AddStore, APositionNotYetNamedFillsOnlyItsDegrees) {
  open({.location = Location::Found, .geocodingFails = true});
  type(FormField::Street, "中正路400號");
  tapOn(*form().locationButton());
  // Past the 500 ms at which the form would take over the place.
  advance(600);
  EXPECT_EQ(form().statusLine()->text(), "25.033, 121.565");
  EXPECT_EQ(form().countyText()->text(), "縣市");
  EXPECT_EQ(form().townText()->text(), "鄉鎮區");
  EXPECT_EQ(field(FormField::Street).text(), "中正路400號");
}

TEST_F(AddStore, TheLocationButtonWithoutAPositionSaysSoAndFillsNothing) {
  open({.location = Location::Off});
  // Typed beforehand to show that a failed location doesn't wipe what the user has entered.
  type(FormField::Street, "中正路400號");
  tapOn(*form().locationButton());
  advance(600);
  EXPECT_EQ(form().statusLine()->text(), kLocateFailed);
  EXPECT_EQ(field(FormField::Street).text(), "中正路400號");
  EXPECT_TRUE(showsText("縣市"));
  EXPECT_TRUE(showsText("鄉鎮區"));
}

TEST_F(AddStore, LowerFieldsSlideThePageUpWhileEdited) {
  open();
  for (const FormFieldSpec& spec : formFieldSpecs()) {
    SCOPED_TRACE(spec.name);
    // Taps the field directly, since type() would scroll to the top and enter text as well.
    tapField(spec.field);
    ASSERT_EQ(native().focus(), &field(spec.field));
    advance(160);
    // The page moves up by the field's own amount, so the offset is its negative, and closing the
    // keyboard brings it back to 0. Both movements are over within 160 ms.
    EXPECT_DOUBLE_EQ(form().pageOffset(), -spec.slide);
    native().pressReturn();
    advance(16);
    EXPECT_EQ(native().focus(), nullptr);
    advance(160);
    EXPECT_DOUBLE_EQ(form().pageOffset(), 0);
  }
  // In the order of the field table: the first three stay in place, and the lower a field stands,
  // the further the page moves for it.
  const double slides[] = {0, 0, 0, 100, 150, 200, 250};
  for (std::size_t i = 0; i < formFieldSpecs().size(); ++i)
    EXPECT_EQ(formFieldSpecs()[i].slide, slides[i]);
}

TEST_F(AddStore, ATapOnTheFormClosesTheKeyboardAndSlidesThePageBack) {
  open();
  type(FormField::Holiday, "星期一");
  EXPECT_DOUBLE_EQ(form().pageOffset(), -200);
  // The field follows the page.
  const engine::Bounds slot = form().field(FormField::Holiday)->bounds();
  // The native field has to move with the drawn page: slid up by 200, its bottom edge must be
  // above 280.
  EXPECT_LT(slot.yMax, 480 - 200);
  // The margin left of the labels, then the white below the slid page.
  tap(5, 250);
  EXPECT_EQ(native().focus(), nullptr);
  advance(160);
  EXPECT_DOUBLE_EQ(form().pageOffset(), 0);
  EXPECT_EQ(field(FormField::Holiday).text(), "星期一");
  type(FormField::Directions, "巷口");
  EXPECT_DOUBLE_EQ(form().pageOffset(), -250);
  tap(160, 470);
  EXPECT_EQ(native().focus(), nullptr);
  advance(160);
  EXPECT_DOUBLE_EQ(form().pageOffset(), 0);
}

TEST_F(AddStore, TheTitleBarSlidesAwayWhenScrolledAndBackAtTheTop) {
  open();
  engine::ScrollView& scroll = *form().formView();
  ASSERT_GT(scroll.maxScrollY(), 0);
  // Drags along the left margin, where the touch can't land on a field and take the focus.
  drag(5, 400, 5, 300);
  advance(600);
  EXPECT_TRUE(form().barHidden());
  advance(200);
  EXPECT_FALSE(showsText("新增店家"));
  // With the bar away the top fields may show; none floats above the screen.
  for (const FormFieldSpec& spec : formFieldSpecs()) {
    const engine::TextInput& f = field(spec.field);
    if (f.shown()) {
      // The fields are native views placed to match the page, so one that has scrolled off the top
      // must be hidden. Half a point is allowed for rounding.
      EXPECT_GE(f.bounds().yMin, -0.5) << spec.name;
    }
  }
  scroll.scrollToTop();
  advance(100);
  EXPECT_FALSE(form().barHidden());
  EXPECT_TRUE(showsText("新增店家"));
}

TEST_F(AddStore, FieldsHideUnderOverlaysAndGoWithTheScreen) {
  open();
  EXPECT_TRUE(field(FormField::Street).shown());
  app().showLoading();
  advance(16);
  for (const FormFieldSpec& spec : formFieldSpecs())
    EXPECT_FALSE(field(spec.field).shown()) << spec.name;
  app().hideLoading();
  advance(32);
  EXPECT_TRUE(field(FormField::Street).shown());
  // The number of native fields while the form exists; once it is closed, exactly the form's own
  // must be missing.
  const std::size_t before = native().fields().size();
  tapOn(*form().sendButton());  // the tip is an overlay too
  advance(16);
  EXPECT_FALSE(field(FormField::Name).shown());
  // Lets the tip run out first, so that the back key acts on the form and not on an overlay.
  advance(4000);
  backKey();
  advance(300);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(app().scenes().hasScene("add_store"));
  EXPECT_EQ(native().fields().size(), before - kFormFieldCount);
}

TEST_F(AddStore, TheBackButtonLeavesTheFormAndForgetsIt) {
  open();
  type(FormField::Name, "青禾蔬食");
  // Closes the keyboard beforehand, leaving the tap with nothing to do but press the back button
  // in the corner.
  app().native().clearFocus();
  tap(20, 18);
  advance(300);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(app().scenes().hasScene("add_store"));
  reopen();
  // An empty name shows that this is a new form and not the old one shown again.
  EXPECT_TRUE(field(FormField::Name).text().empty());
}

TEST_F(AddStore, AnswersAfterTheFormHasGoneTouchNothing) {
  open();
  fillRequired();
  // The lookup takes 500 ms and the form is left before that. When its answer comes, no proposal
  // may follow, and neither a tip nor the loading overlay may be up over index.
  answer(kGeocode, geocodeAnswer(22.6, 120.3), 500);
  send();
  confirm();
  backKey();
  advance(1000);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_TRUE(urlsTo(kAddStore).empty());
  EXPECT_NE(overlayName(), "loadProgress");
  EXPECT_NE(overlayName(), "alertTip");
}

}  // namespace
}  // namespace qinghe::screens
