#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "screens/store/report_input.h"
#include "screens/store/report_pop.h"
#include "tests/screens/support/screen_fixture.h"
#include "tests/screens/support/store_overlay_parent.h"

namespace qinghe::screens {
namespace {

using nlohmann::json;
using testing::StorePageStandIn;
using Log = StorePageStandIn::Log;

constexpr const char* kReport = "closed/test/closed";
constexpr const char* kCountPrefix = "被回報次數 x ";

// gtest builds a new fixture for each test, so the log starts empty, but a test that loops over
// cases must clear it between rounds.
class Reporting : public testing::ScreenFixture {
 protected:
  Reporting() {
    app().registerScene("index",
                        [this](app::App& a) { return std::make_unique<StorePageStandIn>(a, log); });
    boot();
  }

  // Opens the report choices over the stand-in and waits until the panel has risen.
  ReportPopScene& openPop(const json& closed = json::array()) {
    // ASSERT_ macros need a function that returns void, so the helpers returning a reference use
    // EXPECT_ and carry on after a failure.
    EXPECT_TRUE(page().openReport("k7", closed));
    advance(320);
    EXPECT_EQ(overlayName(), "report_pop");
    return pop();
  }
  StorePageStandIn& page() {
    return dynamic_cast<StorePageStandIn&>(*app().scenes().scene("index"));
  }
  // Looks the overlay up afresh on each call. The cast throws std::bad_cast when another overlay,
  // such as "alertTip", is up, so use this while the panel is open.
  ReportPopScene& pop() { return dynamic_cast<ReportPopScene&>(*app().scenes().overlay()); }
  // The count texts shown, rows 1 to 3 ("" where a row shows none).
  std::vector<std::string> shownCounts() {
    std::vector<std::string> out;
    for (int k = 1; k <= 3; ++k) {
      // countText(k) may be null, and a text that exists may still not be on screen; both give "".
      const engine::Text* t = pop().countText(k);
      out.push_back(t && showsText(t->text()) ? t->text() : "");
    }
    return out;
  }
  // Opens the correction form of kind from the choices' row.
  ReportInputScene& openForm(int kind) {
    openPop();
    // The row number is also the kind of the form. Row 2 would fail the next check, since it
    // raises a confirmation instead of opening a form.
    tapOn(*pop().row(kind));
    advance(300);
    EXPECT_EQ(sceneName(), "report_input");
    return form();
  }
  ReportInputScene& form() {
    return dynamic_cast<ReportInputScene&>(*app().scenes().scene("report_input"));
  }
  // typeText() takes no field and writes to the one with the focus, so the focus is set first. A
  // failed ASSERT_ leaves this helper, not the test that called it.
  void type(engine::TextInput* field, const std::string& text) {
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(app().native().setFocus(field));
    app().native().typeText(text);
  }
  std::string alertMessage() {
    const auto alert = app().native().currentAlert();
    return alert ? alert->message : "";
  }
  // Sends the form and answers "確定" in its confirmation.
  void sendAndConfirm() {
    // The button raises the confirmation, and the request goes out once "確定" is pressed. It is on
    // record at once, so tests can read bodiesTo() without moving the clock.
    tapOn(*form().sendButton());
    ASSERT_EQ(alertMessage(), "確定回報？");
    ASSERT_TRUE(app().native().pressAlertButton("確定"));
  }
  void screenshot(const std::string& name) {
    testing::screenshotIfAsked(testHost(), "report-" + name);
  }

  Log log;
};

struct CountCase {
  const char* name;
  json closed;
  std::vector<std::string> counts;
};

// gtest prints a parameter through this operator, so a failing case shows its name.
std::ostream& operator<<(std::ostream& out, const CountCase& c) {
  return out << c.name;
}

class ReportCounts : public Reporting, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ReportCounts, EachRowShowsTheCountOfTheLastEntryOfItsKind) {
  const CountCase& c = GetParam();
  openPop(c.closed);
  EXPECT_EQ(shownCounts(), c.counts);
  for (const char* title : {"電話或地址錯誤", "歇業", "修正店家資訊", "取消"})
    EXPECT_TRUE(showsText(title)) << title;
}

// A std::string, since the cases append the number with + and two character pointers cannot be
// added.
const std::string kCounted = kCountPrefix;
// Kinds and numbers are read as JSON numbers or as text. In SeveralOfOneKind, kind 1 comes first
// with 2 and later with "5", so row 1 ends at 5 while kind 2 keeps its 1. An entry with an
// unreadable or absent kind, or without a number, gives no count, and an object in place of the
// list acts like an empty list.
INSTANTIATE_TEST_SUITE_P(
    Closed, ReportCounts,
    ::testing::Values(
        CountCase{
            "NumericText", json::parse(R"([{"types":"2","number":7}])"), {"", kCounted + "7", ""}},
        CountCase{"Empty", json::array(), {"", "", ""}},
        CountCase{"NotAList", json::object(), {"", "", ""}},
        CountCase{
            "NumberAsText", json::parse(R"([{"types":3,"number":"4"}])"), {"", "", kCounted + "4"}},
        CountCase{"SeveralOfOneKind",
                  json::parse(R"([{"types":1,"number":2},{"types":2,"number":1},
                                  {"types":"1","number":"5"}])"),
                  {kCounted + "5", kCounted + "1", ""}},
        CountCase{"UnreadableEntries",
                  json::parse(R"([{"types":"x","number":3},{"number":4},{"types":2}])"),
                  {"", "", ""}}));

TEST_F(Reporting, ThePanelRisesToRest45PointsAboveTheBottom) {
  ReportPopScene& p = openPop(json::parse(R"([{"types":2,"number":3}])"));
  screenshot("choices");
  const engine::Bounds b = p.panel()->contentBounds();
  // y grows downwards on the 480-point stage, so yMax is the panel's lower edge.
  EXPECT_NEAR(b.yMax, 480 - ReportPopScene::kBottomGap, 0.5);
  EXPECT_NEAR(b.height(), 4 * ReportPopScene::kRowHeight, 0.5);
  EXPECT_DOUBLE_EQ(p.backdrop()->alpha(), 1);
  EXPECT_TRUE(myapp().showOverlay);
}

TEST_F(Reporting, CancelRowAndBackdropCloseThePanelAndAnswerTheParent) {
  for (bool byBackdrop : {false, true}) {
    SCOPED_TRACE(byBackdrop ? "backdrop" : "row 4");
    log.clear();
    ReportPopScene& p = openPop();
    if (byBackdrop)
      tap(160, 60);
    else
      tapOn(*p.row(4));
    EXPECT_TRUE(p.closing());
    EXPECT_EQ(log, Log{"reportComplete"});
    // The backdrop fades for 300 ms, then the overlay fades for 200 ms.
    advance(280);
    // At 280 ms the backdrop is still fading; at 530 ms both fades, 500 ms together, are over and
    // the second "reportComplete" has come.
    EXPECT_EQ(overlayName(), "report_pop");
    advance(250);
    EXPECT_EQ(overlayName(), "");
    // The outer parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(log, (Log{"reportComplete", "reportComplete"}));
    EXPECT_FALSE(myapp().showOverlay);
    EXPECT_TRUE(bodiesTo(kReport).empty());
  }
}

TEST_F(Reporting, TheBackKeyClosesThePanel) {
  openPop();
  backKey();
  // The back key does without the 300 ms backdrop fade: the overlay is gone after 200 ms, and the
  // parent is told once, not twice as after a tap.
  advance(200);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(log, Log{"reportComplete"});
  advance(100);
  EXPECT_FALSE(myapp().showOverlay);
  EXPECT_EQ(sceneName(), "index");
}

TEST_F(Reporting, AClosureIsConfirmedAndSentWithKind2AndAnEmptyRemark) {
  answer(kReport, R"({"error":false,"msg":""})", 100);
  openPop();
  tapOn(*pop().row(2));
  const auto alert = app().native().currentAlert();
  ASSERT_TRUE(alert.has_value());
  EXPECT_EQ(alert->title, "");
  EXPECT_EQ(alert->message, "確定回報？");
  EXPECT_EQ(alert->buttons, (std::vector<std::string>{"取消", "確定"}));
  screenshot("closure-confirm");

  ASSERT_TRUE(app().native().pressAlertButton("確定"));
  const auto bodies = bodiesTo(kReport);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], json::parse(R"({"to":"k7","types":2,"remark":""})"));
  // The comparison above would also accept 2.0, because nlohmann::json compares integers and
  // floating-point numbers by value. This line makes sure that the kind is sent as an integer.
  EXPECT_TRUE(bodies[0]["types"].is_number_integer());
  EXPECT_EQ(log, Log{"reportComplete"});

  advance(120);
  EXPECT_EQ(overlayName(), "alertTip");
  EXPECT_TRUE(showsText("回報成功"));
  EXPECT_EQ(log, (Log{"reportComplete", "reportComplete", "reportComplete"}));
  screenshot("closure-sent");
  // 3000 ms fully visible after its 200 ms fade-in.
  advance(3100);
  // This is 3220 ms after sending. The reply at 100 ms, 200 ms of fade-in and 3000 ms on show add
  // up to 3300 ms, so the tip still stands; 600 ms later it has gone.
  EXPECT_TRUE(showsText("回報成功"));
  advance(600);
  EXPECT_EQ(overlayName(), "");
}

TEST_F(Reporting, CancellingTheConfirmationSendsNothingAndKeepsThePanel) {
  openPop();
  tapOn(*pop().row(2));
  ASSERT_TRUE(app().native().pressAlertButton("取消"));
  // The long wait gives a delayed request or a late close time to show up.
  advance(1000);
  EXPECT_TRUE(bodiesTo(kReport).empty());
  EXPECT_EQ(overlayName(), "report_pop");
  EXPECT_FALSE(pop().closing());
  EXPECT_TRUE(log.empty());
}

struct ClosureReply {
  const char* name;
  bool networkFailure;
  std::string body;
  int status;
  // Empty: no tip.
  std::string tip;
};

std::ostream& operator<<(std::ostream& out, const ClosureReply& c) {
  return out << c.name;
}

class ClosureReplies : public Reporting, public ::testing::WithParamInterface<ClosureReply> {};

TEST_P(ClosureReplies, TheReplyDecidesTheTip) {
  const ClosureReply& c = GetParam();
  if (c.networkFailure)
    fail(kReport);
  else
    http().answer(kReport, engine::HttpResponse{.status = c.status, .body = c.body});
  openPop();
  tapOn(*pop().row(2));
  ASSERT_TRUE(app().native().pressAlertButton("確定"));
  advance(600);
  // The log tells the outcomes apart too: a tip brings a third "reportComplete", while a failed
  // connection stops at two.
  if (c.tip.empty()) {
    EXPECT_EQ(overlayName(), "");
    EXPECT_EQ(log, (Log{"reportComplete", "reportComplete"}));
  } else {
    EXPECT_EQ(overlayName(), "alertTip");
    EXPECT_TRUE(showsText(c.tip));
    EXPECT_EQ(log.size(), 3u);
  }
}

// A reply without "error" counts as accepted, so {} gives the success tip. Status 500 shows the
// network text even though its body is not JSON, whereas a failed connection shows no tip.
INSTANTIATE_TEST_SUITE_P(
    Replies, ClosureReplies,
    ::testing::Values(ClosureReply{"Refused", false, R"({"error":true,"msg":"已重覆回報唷"})", 200,
                                   "已重覆回報唷"},
                      ClosureReply{"AcceptedWithoutFlag", false, "{}", 200, "回報成功"},
                      ClosureReply{"ServerError", false, "oops", 500, "網路異常,請稍候再次嘗試"},
                      ClosureReply{"NetworkFailure", true, "", 0, ""}));

TEST_F(Reporting, RowsOneAndThreeOpenTheirCorrectionForms) {
  for (int kind : {1, 3}) {
    SCOPED_TRACE(kind);
    log.clear();
    ReportInputScene& f = openForm(kind);
    EXPECT_EQ(static_cast<int>(f.kind()), kind);
    EXPECT_EQ(overlayName(), "");
    EXPECT_EQ(log, Log{"reportComplete"});
    EXPECT_FALSE(myapp().showOverlay);
    EXPECT_EQ(myapp().reSce.back(), "report_input");
    EXPECT_TRUE(showsText(kind == 1 ? "電話或地址錯誤" : "修正店家資訊"));
    EXPECT_TRUE(showsText("感謝您的協助，請提供此店家的正確資訊。我們會盡快查證並更新資訊！"));
    tapOn(*f.backButton());
    advance(300);
    ASSERT_EQ(sceneName(), "index");
    EXPECT_FALSE(app().scenes().hasScene("report_input"));
  }
}

TEST_F(Reporting, TheKind1FormHasAPhoneFieldWithTheFocusAndAnAddressBox) {
  ReportInputScene& f = openForm(1);
  ASSERT_NE(f.phoneField(), nullptr);
  ASSERT_NE(f.addressBox(), nullptr);
  // The accessors return null for a field that this kind of form does not have, so check the kind
  // before using them.
  EXPECT_EQ(f.reasonBox(), nullptr);
  EXPECT_EQ(f.phoneField()->placeholder(), "07-7654321");
  EXPECT_FALSE(f.phoneField()->multiline());
  EXPECT_EQ(f.addressBox()->placeholder(), "高雄市左營區博愛二路500號");
  EXPECT_TRUE(f.addressBox()->multiline());
  EXPECT_EQ(app().native().focus(), f.phoneField());
  EXPECT_TRUE(showsText("電話更正："));
  EXPECT_TRUE(showsText("地址更正："));
  EXPECT_LT(f.phoneField()->bounds().yMax, f.addressBox()->bounds().yMin);
  screenshot("form-1");
}

TEST_F(Reporting, TheKind3FormHasOneBoxWithTheFocus) {
  ReportInputScene& f = openForm(3);
  ASSERT_NE(f.reasonBox(), nullptr);
  EXPECT_EQ(f.phoneField(), nullptr);
  EXPECT_EQ(f.reasonBox()->placeholder(), "例如：公休日是星期一...");
  EXPECT_TRUE(f.reasonBox()->multiline());
  EXPECT_EQ(app().native().focus(), f.reasonBox());
  screenshot("form-3");
}

struct Kind1Case {
  const char* name;
  std::string phone;
  std::string address;
  std::string remark;
};

std::ostream& operator<<(std::ostream& out, const Kind1Case& c) {
  return out << c.name;
}

class Kind1Remarks : public Reporting, public ::testing::WithParamInterface<Kind1Case> {};

TEST_P(Kind1Remarks, ThePhoneAndTheAddressAreJoinedWithAComma) {
  const Kind1Case& c = GetParam();
  ReportInputScene& f = openForm(1);
  if (!c.phone.empty()) type(f.phoneField(), c.phone);
  if (!c.address.empty()) type(f.addressBox(), c.address);
  sendAndConfirm();
  const auto bodies = bodiesTo(kReport);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["to"], "k7");
  EXPECT_EQ(bodies[0]["types"], 1);
  EXPECT_EQ(bodies[0]["remark"], c.remark);
}

// The comma stays when one side is empty: "0912" alone is sent as "0912,", and an address alone
// starts with the comma.
INSTANTIATE_TEST_SUITE_P(
    Fields, Kind1Remarks,
    ::testing::Values(Kind1Case{"PhoneOnly", "0912", "", "0912,"},
                      Kind1Case{"AddressOnly", "", "高雄市三民區", ",高雄市三民區"},
                      Kind1Case{"Both", "07-1234567", "高雄市左營區博愛二路1號",
                                "07-1234567,高雄市左營區博愛二路1號"}));

// A kind-3 box, or both fields of a kind-1 form, left empty or blank.
TEST_F(Reporting, AFormWithNothingTypedAsksForAReasonAndSendsNothing) {
  const struct {
    int kind;
    std::string typed;
  } cases[] = {{3, ""}, {3, "  \n"}, {1, ""}, {1, " \u3000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " typed \"" + c.typed + "\"");
    // The round before leaves its form open, and openForm() starts from the store page, so that
    // form is closed first.
    if (app().scenes().hasScene("report_input")) {
      tapOn(*form().backButton());
      advance(300);
    }
    ReportInputScene& f = openForm(c.kind);
    engine::TextInput* box = c.kind == 3 ? f.reasonBox() : f.addressBox();
    if (!c.typed.empty()) {
      type(box, c.typed);
      // One filled field is enough to send a kind-1 form, so both have to be blank to bring up the
      // request for a reason.
      if (c.kind == 1) type(f.phoneField(), c.typed);
    }
    tapOn(*f.sendButton());
    EXPECT_FALSE(app().native().currentAlert().has_value());
    EXPECT_EQ(overlayName(), "alertTip");
    EXPECT_TRUE(showsText("請輸入事由"));
    // The tip covers the form: its box hides until the tip has gone.
    EXPECT_FALSE(box->shown());
    advance(300);
    if (c.kind == 3) screenshot("reason-missing");
    advance(2800);
    // At 3100 ms the tip is still inside its 200 ms fade-in plus 3000 ms on show; at 3800 ms it
    // has gone and the box is back.
    EXPECT_TRUE(showsText("請輸入事由"));
    advance(700);
    EXPECT_EQ(overlayName(), "");
    EXPECT_TRUE(box->shown());
    EXPECT_TRUE(bodiesTo(kReport).empty());
  }
}

TEST_F(Reporting, CancellingTheFormsConfirmationSendsNothing) {
  ReportInputScene& f = openForm(3);
  type(f.reasonBox(), "公休日是星期二");
  tapOn(*f.sendButton());
  EXPECT_EQ(app().native().focus(), nullptr);
  ASSERT_TRUE(app().native().pressAlertButton("取消"));
  advance(2000);
  EXPECT_TRUE(bodiesTo(kReport).empty());
  EXPECT_EQ(sceneName(), "report_input");
  EXPECT_EQ(f.reasonBox()->text(), "公休日是星期二");
}

TEST_F(Reporting, ASuccessfulCorrectionGoesBack1500msAfterItsTip) {
  answer(kReport, R"({"error":false})", 50);
  ReportInputScene& f = openForm(3);
  type(f.reasonBox(), "公休日是星期二");
  sendAndConfirm();
  const auto bodies = bodiesTo(kReport);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], json::parse(R"({"to":"k7","types":3,"remark":"公休日是星期二"})"));
  advance(100);
  EXPECT_TRUE(showsText("回報成功"));
  screenshot("form-sent");
  // Send does nothing more while it is on its way back.
  tapOn(*f.sendButton());
  EXPECT_FALSE(app().native().currentAlert().has_value());
  // The reply came at 50 ms; the form goes back at 1550 ms.
  advance(1380);
  // 100 + 1380 makes 1480 ms since sending, 70 ms short of the return; the next 100 ms pass it at
  // 1580 ms.
  EXPECT_EQ(sceneName(), "report_input");
  advance(100);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(app().scenes().hasScene("report_input"));
  EXPECT_EQ(myapp().reSce.back(), "index");
  EXPECT_TRUE(app().native().fields().empty());
}

TEST_F(Reporting, ARefusalShowsTheServersMsgAndKeepsTheForm) {
  answer(kReport, R"({"error":true,"msg":"已重覆回報唷"})");
  ReportInputScene& f = openForm(1);
  type(f.phoneField(), "0912");
  sendAndConfirm();
  advance(20);
  EXPECT_TRUE(showsText("已重覆回報唷"));
  advance(300);
  screenshot("form-refused");
  // This makes 5020 ms in all, past the 1500 ms after which a success goes back and past the tip's
  // time on show, so the form is there to stay.
  advance(4700);
  EXPECT_EQ(sceneName(), "report_input");
  EXPECT_EQ(f.phoneField()->text(), "0912");
  EXPECT_TRUE(f.phoneField()->shown());
  // It can be sent again.
  answer(kReport, R"({"error":false})");
  sendAndConfirm();
  EXPECT_EQ(bodiesTo(kReport).size(), 2u);
}

TEST_F(Reporting, ANetworkFailureShowsNothingAndKeepsTheText) {
  fail(kReport);
  ReportInputScene& f = openForm(3);
  type(f.reasonBox(), "電話改了");
  sendAndConfirm();
  advance(3000);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(sceneName(), "report_input");
  EXPECT_EQ(f.reasonBox()->text(), "電話改了");
  // A failed request is still on record as sent, and the single body shows that it was not
  // repeated by itself.
  EXPECT_EQ(bodiesTo(kReport).size(), 1u);
}

TEST_F(Reporting, TheBackKeyLeavesTheFormAndTakesItsFieldsAway) {
  openForm(1);
  EXPECT_EQ(app().native().fields().size(), 2u);
  backKey();
  advance(300);
  EXPECT_EQ(sceneName(), "index");
  EXPECT_FALSE(app().scenes().hasScene("report_input"));
  EXPECT_TRUE(app().native().fields().empty());
  EXPECT_EQ(app().native().focus(), nullptr);
}

}  // namespace
}  // namespace qinghe::screens
