/*
 * Shows alerts one at a time. showAlert() queues a request, showNextAlert() moves the first one
 * with a live owner into current_, and buildAlertView() draws it. A button press, a cancel of the
 * shown alert and the back key all end in closeAlert(), which takes the view down, brings up the
 * next alert and then reports the result. Callbacks go through deliver() together with their
 * owner's token.
 */
#include "engine/native/alert.h"

#include <algorithm>

#include "engine/core/utf8.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/native/native_ui.h"

namespace engine {

namespace {

constexpr double kBoxWidth = 270;
constexpr double kPad = 16;
constexpr double kButtonHeight = 44;
constexpr Color kButtonText = Color::hex(0x007AFF);
constexpr Color kSeparator = Color::hex(0xDADADA);

}  // namespace

AlertId NativeUi::showAlert(std::string title, std::string message,
                            std::vector<std::string> buttons, AlertCallback callback, Token owner) {
  // With no buttons the alert could not be pressed, and the row layout would divide by zero.
  if (buttons.empty()) buttons.emplace_back("OK");
  PendingAlert a;
  a.info.id = nextAlert_++;
  a.info.title = utf8::sanitize(title);
  a.info.message = utf8::sanitize(message);
  // Labels are stored sanitized, and pressAlertButton() compares against this form.
  for (const std::string& b : buttons)
    a.info.buttons.push_back(utf8::sanitize(b));
  a.callback = std::move(callback);
  a.owner = owner;
  const AlertId id = a.info.id;
  queue_.push_back(std::move(a));
  if (!current_) showNextAlert();
  return id;
}

std::optional<AlertInfo> NativeUi::currentAlert() const {
  if (!current_) return std::nullopt;
  return current_->info;
}

bool NativeUi::pressAlertButton(std::string_view label) {
  if (!current_) return false;
  const auto& b = current_->info.buttons;
  // Of two equal labels the first one wins. The index passed on counts from 1.
  const auto it = std::find(b.begin(), b.end(), label);
  if (it == b.end()) return false;
  return pressAlertButtonAt(static_cast<int>(it - b.begin()) + 1);
}

bool NativeUi::pressAlertButtonAt(int index) {
  if (!current_ || index < 1 || index > static_cast<int>(current_->info.buttons.size()))
    return false;
  closeAlert(AlertResult{AlertResult::Action::Pressed, index});
  return true;
}

bool NativeUi::cancelAlert() {
  if (!current_) return false;
  closeAlert(AlertResult{});
  return true;
}

bool NativeUi::cancelAlert(AlertId id) {
  // The alert on screen has a view to take down; a waiting one just leaves the queue and gets its
  // callback.
  if (current_ && current_->info.id == id) return cancelAlert();
  const auto it = std::find_if(queue_.begin(), queue_.end(),
                               [id](const PendingAlert& a) { return a.info.id == id; });
  if (it == queue_.end()) return false;
  // Moved out and erased before the callback, which may itself show or cancel alerts and so change
  // queue_.
  PendingAlert a = std::move(*it);
  queue_.erase(it);
  deliver("alert callback", a.owner, [&] {
    if (a.callback) a.callback(AlertResult{});
  });
  return true;
}

bool NativeUi::handleBackKey(KeyPhase phase) {
  if (!current_) return false;
  // Each phase is consumed while an alert is up, but the alert closes on release.
  if (phase == KeyPhase::Up) cancelAlert();
  return true;
}

void NativeUi::closeAlert(AlertResult result) {
  PendingAlert closing = std::move(*current_);
  // Must be empty before showNextAlert(), whose loop does nothing while an alert is current.
  current_.reset();
  if (alertView_) alertView_->removeSelf();
  alertView_ = nullptr;
  // The next alert comes up before the callback runs, so an alert the callback asks for
  // waits behind the ones already waiting.
  showNextAlert();
  deliver("alert callback", closing.owner, [&] {
    if (closing.callback) closing.callback(result);
  });
}

void NativeUi::showNextAlert() {
  while (!current_ && !queue_.empty()) {
    PendingAlert next = std::move(queue_.front());
    queue_.pop_front();
    // An alert whose owner is gone is dropped without a callback, and the loop tries the next one.
    if (next.owner.alive()) current_ = std::move(next);
  }
  if (current_) buildAlertView();
}

void NativeUi::buildAlertView() {
  const double w = stage_.contentWidth(), h = stage_.contentHeight();
  alertView_ = layer().add<Group>();
  alertView_->setName("alert");
  alertViewAlive_ = alertView_->token();

  // The backdrop takes every touch, so nothing below the alert is reached.
  Rect* dim = alertView_->add<Rect>(w, h, Color{0, 0, 0, 0.4});
  dim->setAnchor(0, 0);
  dim->setHitTest(HitTest::Always);
  dim->setTouchListener([](TouchEvent&) { return true; });

  // Content 320 wide gives a 270 box with 238 for text; content 300 wide gives 260 and 228.
  const double boxW = std::min(kBoxWidth, w - 40);
  const double textW = boxW - 2 * kPad;
  Group* box = alertView_->add<Group>();
  // Added first so that the texts and buttons lie over it. Its height is provisional and is set at
  // the end, once the content has been laid out.
  Rect* face = box->add<Rect>(boxW, 10, Color{1, 1, 1, 1});
  face->setAnchor(0, 0);
  face->setCornerRadius(10);

  double y = 20;
  const AlertInfo& info = current_->info;
  if (!info.title.empty()) {
    TextStyle ts;
    ts.font = kFontBold;
    ts.size = 17;
    ts.align = TextAlign::Center;
    ts.wrapWidth = textW;
    Text* title = box->add<Text>(info.title, ts);
    title->setAnchor(0, 0);
    title->setPosition(kPad, y);
    y += title->height() + 6;
  }
  if (!info.message.empty()) {
    TextStyle ms;
    ms.size = 14;
    ms.align = TextAlign::Center;
    ms.wrapWidth = textW;
    Text* message = box->add<Text>(info.message, ms);
    message->setAnchor(0, 0);
    message->setPosition(kPad, y);
    y += message->height();
  }
  y += 20;

  const std::size_t n = info.buttons.size();
  const bool row = n <= 2;
  // Two buttons in a 270 box are 135 wide, at x 0 and 135. Three are stacked at full width, at y,
  // y + 44 and y + 88.
  const double buttonW = row ? boxW / static_cast<double>(n) : boxW;
  for (std::size_t i = 0; i < n; ++i) {
    const double bx = row ? buttonW * static_cast<double>(i) : 0;
    const double by = row ? y : y + kButtonHeight * static_cast<double>(i);
    Rect* line = box->add<Rect>(boxW, 1, kSeparator);
    line->setAnchor(0, 0);
    line->setPosition(0, by);
    if (row && i > 0) {
      Rect* divider = box->add<Rect>(1, kButtonHeight, kSeparator);
      divider->setAnchor(0, 0);
      divider->setPosition(bx, by);
    }
    // Fully transparent, so the face shows through; it is there to take touches.
    Rect* button = box->add<Rect>(buttonW, kButtonHeight, Color{1, 1, 1, 0});
    button->setAnchor(0, 0);
    button->setPosition(bx, by);
    button->setName("alertButton");
    const int index = static_cast<int>(i) + 1;
    const AlertId id = info.id;
    button->setTouchListener([this, button, index, id](TouchEvent& ev) {
      if (ev.phase == TouchPhase::Began) {
        // The focus brings the release here even when the finger has slid off the button, and the
        // bounds test then drops the press.
        ev.focus->setFocus(ev.id, button);
      } else if (ev.phase == TouchPhase::Ended) {
        // Released before the press, which closes the alert and removes this button.
        ev.focus->releaseFocus(ev.id);
        const bool inside = button->contentBounds().contains(ev.x, ev.y);
        // The id check keeps a late release on an old button from pressing the alert that came up
        // after it.
        if (inside && current_ && current_->info.id == id) pressAlertButtonAt(index);
      }
      return true;
    });
    TextStyle bs;
    bs.size = 16;
    bs.color = kButtonText;
    if (i + 1 == n && n > 1) bs.font = kFontBold;
    // The label has no touch listener, so a touch on it goes on to the button beneath.
    Text* label = box->add<Text>(info.buttons[i], bs);
    label->setPosition(bx + buttonW / 2, by + kButtonHeight / 2);
  }
  // A row adds one button height, a stack one per button.
  const double boxH = y + kButtonHeight * static_cast<double>(row ? 1 : n);
  face->setHeight(boxH);
  // Centres the box: 270 by 150 in content of 320 by 480 lands at 25, 165.
  box->setPosition((w - boxW) / 2, (h - boxH) / 2);
  alertView_->toFront();
}

}  // namespace engine
