/*
 * Builds a correction form whose layout depends on the report kind, and posts what the user typed
 * as one remark string. create() fixes the kind and key first, then lays out the title bar, the
 * instruction and either the phone and address fields or the single reason box. A send runs from
 * pressSend(), which checks and copies the text, through a confirmation alert to send(), which
 * posts it and reads the reply through reportAnswer(), shared with the report panel. sending_
 * covers the time a request is out and leaving_ the pause between success and going back; either
 * one blocks a new send.
 */
#include "screens/store/report_input.h"

#include <optional>
#include <string_view>

#include "app/state/texts.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/native/native_ui.h"
#include "engine/native/scene_link.h"
#include "screens/store/report_pop.h"
#include "services/json_read.h"

namespace qinghe::screens {

namespace {
constexpr double kMargin = 15;
constexpr double kGap = 12;
constexpr double kLabelGap = 6;
constexpr double kTextSize = 14;
constexpr double kFieldHeight = 32;
// About two lines of the address.
constexpr double kAddressHeight = 56;
constexpr double kReasonHeight = 150;
const engine::Color kInstructionColor = engine::Color::hex(0x555555);
const engine::Color kLabelColor = engine::Color::hex(0x333333);

// Only spaces, tabs, line breaks and ideographic spaces.
bool blank(std::string_view text) {
  // One ideographic space takes several bytes in UTF-8, so it is matched and removed as a whole,
  // not byte by byte.
  constexpr std::string_view kIdeographicSpace = "\u3000";
  while (!text.empty()) {
    if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
               text.front() == '\r') {
      text.remove_prefix(1);
    } else {
      return false;
    }
  }
  return true;
}

// A missing index, or one that doesn't read as a number, also ends as Correction, so the form
// opens with a usable layout.
services::ReportKind kindFrom(const engine::SceneParams& params) {
  const services::json::Json* index = services::json::member(params, "index");
  const std::optional<double> value = index ? services::json::number(*index) : std::nullopt;
  return value && *value == 1 ? services::ReportKind::WrongPhoneOrAddress
                              : services::ReportKind::Correction;
}
}  // namespace

// The comma is kept even when one half is empty: a phone of 07-7654321 with no address gives
// "07-7654321,". pressSend() lets such a half-filled form through.
std::string phoneAddressRemark(const std::string& phone, const std::string& address) {
  return phone + "," + address;
}

void ReportInputScene::create(const engine::SceneParams& params) {
  addToBack();
  app().closeAd();
  engine::linkScene(app().native(), *this);
  key_ = services::json::textAt(params, "key");
  // Must be set before the title and the fields are built, since both are chosen by it.
  kind_ = kindFrom(params);

  const auto kindNumber = static_cast<std::size_t>(kind_);
  // report() takes positions from 1, hence <= in the bound; a list too short for this kind leaves
  // the title empty.
  const std::string title =
      kindNumber <= myapp().report.size() ? myapp().report(kindNumber).title : std::string{};
  bar_ = buildTitleBar(app(), view(), title, TitleButton::Back, [this] { goBack(); });
  send_ = addTitleBarButton(view(), bar_, 0, "images/send_w.png", "send", [this] { pressSend(); });

  const double width = stage().contentWidth() - 2 * kMargin;
  auto* instruction = view().add<engine::Text>(
      app::texts::correctionRequest(),
      engine::TextStyle{.size = kTextSize, .color = kInstructionColor, .wrapWidth = width});
  instruction->setName("report instruction");
  instruction->setAnchor(0, 0);
  instruction->setPosition(kMargin, bar_.height + kGap);

  // The instruction wraps, so its height is known only after it is made; the fields start below
  // its measured bottom.
  const double top = instruction->y() + instruction->height() + kGap;
  if (kind_ == services::ReportKind::WrongPhoneOrAddress)
    buildPhoneAddress(top);
  else
    buildReason(top);
}

// Stacks label, field, label, box, each placed from the measured height of the label above it.
// With top 100 and labels 20 high, the phone field spans 126 to 158, the second label starts at
// 170 and the address box spans 196 to 252.
void ReportInputScene::buildPhoneAddress(double top) {
  const double width = stage().contentWidth() - 2 * kMargin;
  const double centreX = stage().contentWidth() / 2;
  auto label = [this](const std::string& text, double y) {
    auto* t =
        view().add<engine::Text>(text, engine::TextStyle{.size = kTextSize, .color = kLabelColor});
    t->setAnchor(0, 0);
    t->setPosition(kMargin, y);
    return t;
  };
  const engine::Text* phoneLabel = label("電話更正：", top);
  const double phoneTop = top + phoneLabel->height() + kLabelGap;
  engine::TextInputOptions phone;
  // A place is given by its centre, so half the height is added to the top edge.
  phone.place = {centreX, phoneTop + kFieldHeight / 2, width, kFieldHeight, token(), &view()};
  phone.placeholder = "07-7654321";
  phone.textSize = kTextSize;
  phone.keyboard = engine::KeyboardType::Number;
  phone_ = app().native().addTextField(phone);

  const engine::Text* addressLabel = label("地址更正：", phoneTop + kFieldHeight + kGap);
  const double addressTop = addressLabel->y() + addressLabel->height() + kLabelGap;
  engine::TextInputOptions address;
  address.place = {centreX, addressTop + kAddressHeight / 2, width, kAddressHeight, token(),
                   &view()};
  address.placeholder = "高雄市左營區博愛二路500號";
  address.textSize = kTextSize;
  address_ = app().native().addTextBox(address);
  // Focus is set once both inputs exist, so the form opens ready for typing the phone.
  app().native().setFocus(phone_);
}

void ReportInputScene::buildReason(double top) {
  const double width = stage().contentWidth() - 2 * kMargin;
  engine::TextInputOptions reason;
  reason.place = {
      stage().contentWidth() / 2, top + kReasonHeight / 2, width, kReasonHeight, token(), &view()};
  reason.placeholder = "例如：公休日是星期一...";
  reason.textSize = kTextSize;
  reason_ = app().native().addTextBox(reason);
  app().native().setFocus(reason_);
}

void ReportInputScene::pressSend() {
  if (sending_ || leaving_) return;
  std::string remark;
  // The inputs of the other kind are null, so the kind has to be tested before any text is read.
  // For the two-field form, one filled field is enough.
  const bool nothingTyped = kind_ == services::ReportKind::WrongPhoneOrAddress
                                ? blank(phone_->text()) && blank(address_->text())
                                : blank(reason_->text());
  if (nothingTyped) {
    app().showTip(app::texts::enterReason(), kTipMs);
    return;
  }
  if (kind_ == services::ReportKind::WrongPhoneOrAddress) {
    remark = phoneAddressRemark(phone_->text(), address_->text());
  } else {
    remark = reason_->text();
  }
  // remark already holds a copy of the text, so what the alert confirms is what gets sent, even if
  // a field changes meanwhile.
  engine::NativeUi& native = app().native();
  native.clearFocus();
  native.showAlert(
      "", app::texts::confirmReport(), {app::texts::cancel(), app::texts::confirm()},
      [this, remark](const engine::AlertResult& result) {
        if (result.action == engine::AlertResult::Action::Pressed && result.index == 2)
          send(remark);
      },
      token());
}

void ReportInputScene::send(const std::string& remark) {
  // The alert answers later, so the flags are tested again at the moment of sending.
  if (sending_ || leaving_) return;
  sending_ = true;
  api().report(key_, kind_, remark, token(), [this](services::Result<services::WriteReply> reply) {
    // Cleared before the outcome is looked at, so a transfer failure, which returns without a tip,
    // still allows another try.
    sending_ = false;
    const ReportAnswer answer = reportAnswer(reply);
    if (answer.outcome == ReportAnswer::Outcome::Nothing) return;
    app().showTip(answer.tip, kTipMs);
    if (answer.outcome != ReportAnswer::Outcome::Sent) return;
    // sending_ is already false here; this flag alone keeps the send button idle for the 1500 ms
    // until the form goes back.
    leaving_ = true;
    after(
        kBackAfterMs, [this] { goBack(); }, "report form back");
  });
}

void ReportInputScene::goBack() {
  backToPage("", "");
}

void ReportInputScene::destroy() {
  app().native().clearFocus();
}

}  // namespace qinghe::screens
