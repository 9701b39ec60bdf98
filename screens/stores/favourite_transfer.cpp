/*
 * Runs the transfer dialog as a small state machine. build() makes the widgets of all steps once,
 * and showStep() then only changes what is visible, dimmed or editable. step_ is also the guard:
 * makeCode(), openEntry() and sendCode() return at once in a step they don't belong to, so a
 * second tap during a request sends nothing. openFavouriteTransfer() hands over the callback with
 * setDone() after the overlay has been shown, so create() must not rely on it.
 */
#include "screens/stores/favourite_transfer.h"

#include <algorithm>
#include <utility>

#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/native/native_ui.h"

namespace qinghe::screens {

namespace {
constexpr engine::TimeMs kFadeMs = 200;
constexpr double kDialogWidth = 290;
constexpr double kDialogHeight = 270;
constexpr double kPad = 20;
constexpr double kTitleY = 30;
constexpr double kTitleSize = 18;
constexpr double kBodySize = 14;
constexpr double kCodeSize = 34;
constexpr double kChoiceHeight = 44;
constexpr double kFieldHeight = 38;
constexpr double kFootHeight = 40;
constexpr double kFootWidth = 72;
constexpr double kFootBottom = 6;
constexpr double kMessageY = 208;
const engine::Color kGrey = engine::Color::hex(0x616161);
const engine::Color kRed = engine::Color::hex(0xC62828);

const char* const kWaitText = "請稍候…";

// Changes only a to z. Other bytes stay as they are, so multi-byte characters in the text are not
// damaged.
std::string upperAscii(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return text;
}

// "ABCD2345" as "ABCD 2345", easier to read out and to type.
std::string spacedCode(const std::string& code) {
  // A code of another length is shown ungrouped.
  if (code.size() != 8) return code;
  return code.substr(0, 4) + " " + code.substr(4);
}

// A full-width button of the main colour with a white label.
engine::Button* addChoice(engine::Group& group, const std::string& label, engine::Color color,
                          double top, std::function<void()> onPress) {
  const double width = kDialogWidth - 2 * kPad;
  auto* button = group.add<engine::Button>(engine::ButtonOptions{
      .width = width, .height = kChoiceHeight, .onPress = std::move(onPress)});
  button->setPosition(kPad, top);
  auto* fill = button->add<engine::Rect>(width, kChoiceHeight, color);
  fill->setAnchor(0, 0);
  fill->setCornerRadius(4);
  auto* text = button->add<engine::Text>(
      label, engine::TextStyle{.size = 16, .color = engine::Color{1, 1, 1, 1}});
  text->setPosition(width / 2, kChoiceHeight / 2);
  return button;
}

// A text button of the dialog's foot at its right end.
engine::Button* addFootButton(engine::Group& group, const std::string& label, engine::Color color,
                              double right, std::function<void()> onPress,
                              engine::Text** labelOut = nullptr) {
  auto* button =
      group.add<engine::Button>(engine::ButtonOptions{.width = kFootWidth,
                                                      .height = kFootHeight,
                                                      .flashColor = engine::Color{0, 0, 0, 0.1},
                                                      .onPress = std::move(onPress)});
  // The send button is given right = 290 - 8 = 282 and so starts at x 210; the close button beside
  // it has right = 210 and starts at 138. They touch without overlapping. Both have their top at
  // 270 - 6 - 40 = 224.
  button->setPosition(right - kFootWidth, kDialogHeight - kFootBottom - kFootHeight);
  auto* text = button->add<engine::Text>(label, engine::TextStyle{.size = 15, .color = color});
  text->setPosition(kFootWidth / 2, kFootHeight / 2);
  if (labelOut) *labelOut = text;
  return button;
}

engine::Text* addLine(engine::Group& group, const std::string& text, double size,
                      engine::Color color, double y) {
  auto* line =
      group.add<engine::Text>(text, engine::TextStyle{.size = size,
                                                      .color = color,
                                                      .align = engine::TextAlign::Center,
                                                      .wrapWidth = kDialogWidth - 2 * kPad});
  line->setPosition(kDialogWidth / 2, y);
  return line;
}
}  // namespace

void FavouriteTransferScene::setDone(engine::Token owner, TransferDone done) {
  doneOwner_ = std::move(owner);
  done_ = std::move(done);
}

void FavouriteTransferScene::create(const engine::SceneParams&) {
  // Cleared again in destroy(), which depends on how the dialog was closed.
  myapp().showOverlay = true;
  // Touching the backdrop does nothing.
  auto* backdrop = view().add<engine::Rect>(stage().contentWidth(), stage().contentHeight(),
                                            engine::Color{0, 0, 0, 0.5});
  backdrop->setName("transfer backdrop");
  backdrop->setAnchor(0, 0);
  backdrop->setTouchListener([](engine::TouchEvent&) { return true; });
  build();
  showStep(Step::Choice);
}

void FavouriteTransferScene::build() {
  dialog_ = view().add<engine::Group>();
  dialog_->setName("transfer dialog");
  // In the upper part of the screen, so that the keyboard leaves the field in sight.
  dialog_->setPosition((stage().contentWidth() - kDialogWidth) / 2,
                       std::max(0.0, stage().contentHeight() * 0.12));
  auto* panel = dialog_->add<engine::Rect>(kDialogWidth, kDialogHeight, engine::Color{1, 1, 1, 1});
  panel->setAnchor(0, 0);
  panel->setCornerRadius(2);
  panel->setTouchListener([](engine::TouchEvent&) { return true; });

  engine::TextStyle titleStyle{.size = kTitleSize};
  // The list counts from 1, so font(1) is its first entry and may be read only when there is one;
  // otherwise the default font stays.
  if (myapp().font.size() >= 1) titleStyle.font = myapp().font(1);
  auto* title = dialog_->add<engine::Text>("移轉我的最愛", titleStyle);
  title->setName("transfer title");
  title->setAnchor(0, 0.5);
  title->setPosition(kPad, kTitleY);

  const engine::Color main = myapp().mainColor;
  choice_ = dialog_->add<engine::Group>();
  choice_->setName("transfer choice");
  addLine(*choice_, "換新手機時，用一次性的代碼把這支手機的最愛移過去", 13, kGrey, 64);
  make_ = addChoice(*choice_, "產生移轉代碼", main, 88, [this] { makeCode(); });
  make_->setName("transfer make");
  // The second choice starts at 88 + 44 + 8 = 140 and ends at 184, which leaves the message line
  // at 208 free.
  enter_ =
      addChoice(*choice_, "輸入移轉代碼", main, 88 + kChoiceHeight + 8, [this] { openEntry(); });
  enter_->setName("transfer enter");

  shown_ = dialog_->add<engine::Group>();
  shown_->setName("transfer code");
  code_ = addLine(*shown_, "", kCodeSize, engine::Color{0, 0, 0, 1}, 92);
  code_->setName("transfer code text");
  expiry_ = addLine(*shown_, "", kBodySize, kGrey, 134);
  expiry_->setName("transfer expiry");
  addLine(*shown_, "在新手機的「我的最愛」輸入此代碼", kBodySize, engine::Color{0, 0, 0, 1}, 160);

  entry_ = dialog_->add<engine::Group>();
  entry_->setName("transfer entry");
  addLine(*entry_, "輸入舊手機產生的 8 個字元代碼", kBodySize, kGrey, 72);
  // Belongs to the entry group, so it appears and disappears with it and needs no handling of its
  // own in showStep().
  send_ = addFootButton(*entry_, "送出", main, kDialogWidth - 8, [this] { sendCode(); });
  send_->setName("transfer send");

  // The message line and the close button hang on the dialog itself, not on the group of a step,
  // so they stay in view whichever group is showing.
  message_ = addLine(*dialog_, "", 13, kRed, kMessageY);
  message_->setName("transfer message");
  close_ = addFootButton(
      *dialog_, "取消", main, kDialogWidth - 8 - kFootWidth,
      [this] {
        manager().hideOverlay(*this, {engine::Effect::Fade, kFadeMs});
      },
      &closeLabel_);
  close_->setName("transfer close");
}

// The one place that turns a step into what is seen. Making looks like Choice and Sending like
// Entry, only with dimmed buttons. The dimming is mere appearance: taps are ignored because the
// handlers test step_. The message line is left alone, so callers set it with tell().
void FavouriteTransferScene::showStep(Step step) {
  step_ = step;
  choice_->setVisible(step == Step::Choice || step == Step::Making);
  shown_->setVisible(step == Step::Code);
  entry_->setVisible(step == Step::Entry || step == Step::Sending);
  const bool busy = step == Step::Making || step == Step::Sending;
  for (engine::Button* b : {make_, enter_, send_})
    b->setAlpha(busy ? 0.5 : 1);
  closeLabel_->setText(step == Step::Code ? "關閉" : "取消");
  // The code fills the room of the send button when it is shown.
  close_->setX(step == Step::Entry || step == Step::Sending ? kDialogWidth - 8 - 2 * kFootWidth
                                                            : kDialogWidth - 8 - kFootWidth);
  // There is no field until openEntry() has made it, and openEntry() calls this method before it
  // does so. The field needs no hiding, as no step leads from Entry or Sending back to the
  // choices.
  if (field_)
    field_->setEditable(step == Step::Entry ? engine::Editable::Yes : engine::Editable::No);
}

void FavouriteTransferScene::tell(const std::string& text) {
  message_->setText(text);
  // The colour is chosen by comparing the text: only kWaitText itself is grey, so a waiting
  // message worded differently would appear in red like a failure.
  message_->setColor(text == kWaitText ? kGrey : kRed);
}

std::string FavouriteTransferScene::failureText(const services::Failure& failure) const {
  // Only a refusal with a text of its own is quoted. Any other failure gets the first entry of
  // errorTip, or the built-in sentence while errorTip is empty.
  if (failure.kind == services::Failure::Kind::Refused && !failure.msg.empty()) return failure.msg;
  return myapp().errorTip.size() >= 1 ? myapp().errorTip(1)
                                      : std::string("網路異常,請稍候再次嘗試");
}

void FavouriteTransferScene::makeCode() {
  if (step_ != Step::Choice) return;
  showStep(Step::Making);
  tell(kWaitText);
  // This request carries the dialog's own token, unlike the one in sendCode(): the code is of use
  // only while the dialog is there to show it.
  api().newTransferCode(token(), [this](services::Result<services::TransferCode> r) {
    if (!r) {
      showStep(Step::Choice);
      tell(failureText(r.error()));
      return;
    }
    tell("");
    code_->setText(spacedCode(r->code));
    // Either part may be missing. A clock of "14:30" and 10 minutes give "有效至 14:30（10 分鐘內有效）";
    // without the clock the line is "10 分鐘內有效"; with neither it stays empty.
    const std::string clock = r->expiryClock();
    std::string line = clock.empty() ? std::string() : "有效至 " + clock;
    if (r->validMinutes > 0) {
      const std::string minutes = std::to_string(r->validMinutes) + " 分鐘內有效";
      line = line.empty() ? minutes : line + "（" + minutes + "）";
    }
    expiry_->setText(line);
    showStep(Step::Code);
  });
}

void FavouriteTransferScene::openEntry() {
  if (step_ != Step::Choice) return;
  tell("");
  showStep(Step::Entry);
  if (!field_) {
    engine::TextInputOptions options;
    // The field is placed by its centre and in the stage's coordinates, so the dialog's offset has
    // to be added by hand. On a stage 320 wide, left is 15 and the centre lies at x 160. Within
    // the dialog the field runs from y 112 to 150.
    const double left = (stage().contentWidth() - kDialogWidth) / 2;
    options.place = {left + kDialogWidth / 2,
                     dialog_->y() + 112 + kFieldHeight / 2,
                     kDialogWidth - 2 * kPad,
                     kFieldHeight,
                     token(),
                     &view()};
    options.placeholder = "例如 ABCD 2345";
    options.textSize = 20;
    options.autocorrect = engine::Autocorrect::Off;
    options.spellCheck = engine::SpellCheck::Off;
    field_ = app().native().addTextField(options);
    field_->setListener([this](const engine::TextInputEvent& e) {
      if (e.phase == engine::EditPhase::Submitted) {
        // The keyboard's submit key takes the same path as the send button, so the step test in
        // sendCode() covers both.
        sendCode();
        return;
      }
      if (e.phase != engine::EditPhase::Editing) return;
      const std::string upper = upperAscii(e.text);
      // Written back only when something changed. The text set here is already upper case, so an
      // editing event that it causes finds nothing to change and the exchange ends.
      if (upper != e.text) field_->setText(upper);
    });
  }
  app().native().setFocus(field_);
}

void FavouriteTransferScene::sendCode() {
  if (step_ != Step::Entry || !field_) return;
  // Converted here as well, so that what is sent does not depend on the listener having rewritten
  // the field.
  const std::string code = upperAscii(field_->text());
  // True for an empty field as well as for one holding only spaces. Spaces within a code are
  // passed on as typed.
  if (code.find_first_not_of(' ') == std::string::npos) {
    tell("請輸入移轉代碼");
    return;
  }
  app().native().clearFocus();
  showStep(Step::Sending);
  tell(kWaitText);
  // The opener owns the request: the move is done on the server even when this dialog has
  // gone, and the opener must still learn of it.
  const engine::Token owner = doneOwner_;
  // The handler can run after the dialog has gone, so it holds copies of done and owner and
  // reaches the app by reference. It may use `this` only after self.alive() has said yes.
  TransferDone done = done_;
  app::App& application = app();
  api().useTransferCode(code, owner,
                        [&application, self = token(), this, owner,
                         done](services::Result<services::TransferMoved> r) {
                          if (!r) {
                            // With the dialog gone there is nowhere to tell the failure, and the
                            // opener is not called, since nothing has moved.
                            if (!self.alive()) return;
                            showStep(Step::Entry);
                            tell(failureText(r.error()));
                            application.native().setFocus(field_);
                            return;
                          }
                          // Closing may end the life of this scene, so the line after it uses only
                          // what the handler captured. The opener's token is tested separately,
                          // because the dialog and the opener can go independently of each other.
                          if (self.alive()) application.scenes().hideOverlay(*this);
                          if (done && owner.alive()) done(*r);
                        });
}

void FavouriteTransferScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) {
    // Noted for destroy(), which clears showOverlay after every close except one by the back key.
    closedByBackKey_ = app().backKeyClosingOverlay();
    if (field_ && field_->focused()) app().native().clearFocus();
  }
}

void FavouriteTransferScene::destroy() {
  if (!closedByBackKey_) myapp().showOverlay = false;
}

bool openFavouriteTransfer(app::App& app, engine::Token owner, TransferDone done) {
  // When this fails, done is dropped without being called, so the caller learns of it only from
  // the result.
  if (!app.scenes().showOverlay("favorite_transfer", {engine::Modality::Modal, engine::Effect::Fade,
                                                      kFadeMs, engine::SceneParams::object()})) {
    return false;
  }
  // The scene is fetched back from the manager as its current overlay. The cast gives null when
  // there is none or when it is of another type, and then no callback is attached.
  auto* dialog = dynamic_cast<FavouriteTransferScene*>(app.scenes().overlay());
  if (!dialog) return false;
  dialog->setDone(std::move(owner), std::move(done));
  return true;
}

}  // namespace qinghe::screens
