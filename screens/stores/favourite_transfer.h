#pragma once

#include <functional>
#include <string>

#include "app/shell/app.h"
#include "engine/core/lifetime.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/native/text_input.h"
#include "engine/widgets/button.h"
#include "services/transfer_records.h"

namespace qinghe::screens {

// Runs once the favourites of another device have come over to this one.
using TransferDone = std::function<void(const services::TransferMoved&)>;

// `favorite_transfer`: the modal dialog "移轉我的最愛" over the favourites screen. It opens
// on two choices. "產生移轉代碼" asks the backend for a one-time code and shows it large with
// the time it stops working and "在新手機的「我的最愛」輸入此代碼". "輸入移轉代碼" shows a native
// field that upper-cases what is typed and "送出", which sends the code; the answer closes the
// dialog and calls the opener's callback with what came over. Every failure is told in the
// dialog: the server's `msg` of a refusal, else the app's network text; a failed code can be
// corrected and sent again. While a request is under way the buttons take no taps. "取消" and
// "關閉" close the dialog, and so does the back key (`showOverlay` is set while it exists).
// The request that moves the favourites belongs to the opener: the callback still runs when
// the dialog has gone before the answer, as long as the opener lives.
class FavouriteTransferScene final : public app::AppScene {
 public:
  enum class Step { Choice, Making, Code, Entry, Sending };

  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // The callback and the token of the screen that opened the dialog.
  void setDone(engine::Token owner, TransferDone done);

  // For tests.
  Step step() const { return step_; }
  engine::Button* makeButton() const { return make_; }
  engine::Button* enterButton() const { return enter_; }
  engine::Button* sendButton() const { return send_; }
  engine::Button* closeButton() const { return close_; }
  engine::TextInput* codeField() const { return field_; }
  // The code shown, the expiry line and the message line (a failure, or a wait).
  engine::Text* codeText() const { return code_; }
  engine::Text* expiryText() const { return expiry_; }
  engine::Text* messageText() const { return message_; }

 private:
  void build();
  void showStep(Step step);
  void makeCode();
  void openEntry();
  void sendCode();
  void tell(const std::string& text);
  std::string failureText(const services::Failure& failure) const;

  Step step_ = Step::Choice;
  engine::Token doneOwner_;
  TransferDone done_;
  bool closedByBackKey_ = false;

  engine::Group* dialog_ = nullptr;
  engine::Group* choice_ = nullptr;
  engine::Group* shown_ = nullptr;
  engine::Group* entry_ = nullptr;
  engine::Button* make_ = nullptr;
  engine::Button* enter_ = nullptr;
  engine::Button* send_ = nullptr;
  engine::Button* close_ = nullptr;
  engine::Text* closeLabel_ = nullptr;
  engine::Text* code_ = nullptr;
  engine::Text* expiry_ = nullptr;
  engine::Text* message_ = nullptr;
  engine::TextInput* field_ = nullptr;
};

// Shows `favorite_transfer` over the screen shown now (modal, 200 ms fade); done runs while
// owner lives. False when the dialog could not be shown.
bool openFavouriteTransfer(app::App& app, engine::Token owner, TransferDone done);

}  // namespace qinghe::screens
