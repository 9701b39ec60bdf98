#pragma once

#include <string>

#include "app/shell/screen.h"
#include "engine/native/text_input.h"
#include "engine/widgets/button.h"
#include "screens/title_bar.h"
#include "services/endpoints.h"

namespace qinghe::screens {

// The `remark` a correction of kind 1 sends: the phone, "," and the address, as typed.
std::string phoneAddressRemark(const std::string& phone, const std::string& address);

// `report_input`: the correction form for the store `key`, of kind `index`: 1 (phone or
// address wrong: a phone field and an address box) or 3 (correct the store's information:
// one free-text box; any other `index` is taken as 3). Its title bar has the back button,
// the kind's title and the send button. Send asks "確定回報？" and on "確定" reports the
// kind with its remark; a kind-3 box that is empty (or only spaces), or a kind-1 form whose
// two fields both are, gets the tip "請輸入事由" instead. The reply's tip stays 3000 ms: the
// server's `msg` keeps the form for another try, "回報成功" goes back 1500 ms later; a transfer
// failure shows nothing and keeps the text. While a report is out, send does nothing. The native
// fields hide while the form is hidden or covered by an overlay and go with it.
class ReportInputScene final : public app::Screen {
 public:
  static constexpr engine::TimeMs kTipMs = 3000;
  static constexpr engine::TimeMs kBackAfterMs = 1500;
  static constexpr engine::TimeMs kFadeMs = 200;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void destroy() override;

  // For tests: the kind, the fields (phone and address for kind 1, the free text for kind
  // 3; null where the kind has none), the buttons and the instruction.
  services::ReportKind kind() const { return kind_; }
  engine::TextInput* phoneField() const { return phone_; }
  engine::TextInput* addressBox() const { return address_; }
  engine::TextInput* reasonBox() const { return reason_; }
  engine::Button* sendButton() const { return send_; }
  engine::Button* backButton() const { return bar_.back; }

 private:
  // Builds the fields below top; returns nothing.
  void buildPhoneAddress(double top);
  void buildReason(double top);
  void pressSend();
  void send(const std::string& remark);
  void goBack();

  std::string key_;
  services::ReportKind kind_ = services::ReportKind::Correction;
  bool sending_ = false;
  bool leaving_ = false;
  TitleBar bar_;
  engine::Button* send_ = nullptr;
  engine::TextInput* phone_ = nullptr;
  engine::TextInput* address_ = nullptr;
  engine::TextInput* reason_ = nullptr;
};

}  // namespace qinghe::screens
