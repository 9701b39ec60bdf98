/*
 * Puts up a modal dialog in which the user picks one to five stars and sends them for a store.
 * create() takes over the opener's key, score, callback and owner token, builds the widgets and
 * then paints the preset. Star taps go to choose(), which enables send(). send() and cancel() both
 * set sent_, a latch after which further taps change nothing. The reply to send() may find the
 * scene gone, so its handler works on captured copies and touches the scene only after checking
 * its token. hide() must run before destroy(), which reads the flag it leaves.
 */
#include "screens/store/stars.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/shell/openers.h"
#include "app/shell/screen.h"
#include "app/state/texts.h"
#include "engine/display/stage.h"

namespace qinghe::screens {

namespace {
constexpr double kDialogWidth = 280;
constexpr double kDialogHeight = 190;
constexpr double kPad = 20;
constexpr double kTitleY = 30;
constexpr double kCaptionY = 64;
constexpr double kCellTop = 82;
constexpr double kCellHeight = 50;
constexpr double kStarSize = 36;
constexpr double kButtonWidth = 64;
constexpr double kButtonHeight = 40;
constexpr double kButtonRight = 8;
constexpr double kButtonBottom = 6;
constexpr double kTitleSize = 18;
constexpr double kCaptionSize = 14;
constexpr double kButtonTextSize = 15;
const engine::Color kCaptionGrey = engine::Color::hex(0x757575);

// A text button of the dialog's foot, its top-left corner at (left, top).
engine::Button* addTextButton(engine::Group& dialog, const std::string& label, engine::Color color,
                              double left, double top, std::function<void()> onPress) {
  auto* button = dialog.add<engine::Button>(engine::ButtonOptions{
      .width = kButtonWidth,
      .height = kButtonHeight,
      .flashColor = engine::Color{0, 0, 0, 0},
      .onPress = std::move(onPress),
  });
  button->setPosition(left, top);
  auto* text =
      button->add<engine::Text>(label, engine::TextStyle{.size = kButtonTextSize, .color = color});
  // Half the button's size, (32, 20), centres the label, which keeps its default anchor.
  text->setPosition(kButtonWidth / 2, kButtonHeight / 2);
  return button;
}

}  // namespace

// Stars count from 1 and array slots from 0, so star 1 is slot 0; 0 or 6 gives nullptr.
engine::Button* StarsScene::starCell(int star) const {
  return star >= 1 && star <= kStars ? cells_[static_cast<std::size_t>(star - 1)] : nullptr;
}

// Out-of-range stars are false without touching the array. Within 1 to 5 the images must exist, so
// call it only after create().
bool StarsScene::starFilled(int star) const {
  return star >= 1 && star <= kStars && filled_[static_cast<std::size_t>(star - 1)]->visible();
}

void StarsScene::create(const engine::SceneParams& params) {
  // The key and callback are moved out of this local opening, so read anything else needed from
  // those two fields before the moves.
  app::RatingOpening opening = app().openings().take<app::RatingOpening>(params);
  chosen_ = app::starPreset(opening.params.score);
  key_ = std::move(opening.params.key);
  starComplete_ = std::move(opening.answers.starComplete);
  // The opener's token, not this scene's: send() passes it as the owner of the request.
  owner_ = opening.owner;
  myapp().showOverlay = true;

  // Touching the backdrop does nothing.
  auto* backdrop = view().add<engine::Rect>(stage().contentWidth(), stage().contentHeight(),
                                            engine::Color{0, 0, 0, 0.5});
  backdrop->setName("stars backdrop");
  backdrop->setAnchor(0, 0);
  backdrop->setTouchListener([](engine::TouchEvent&) { return true; });
  // Must come before showChosen(), which writes to the caption and star images made here.
  buildDialog();
  showChosen();
}

void StarsScene::buildDialog() {
  auto* dialog = view().add<engine::Group>();
  dialog->setName("stars dialog");
  dialog->setPosition((stage().contentWidth() - kDialogWidth) / 2,
                      (stage().contentHeight() - kDialogHeight) / 2);
  auto* panel = dialog->add<engine::Rect>(kDialogWidth, kDialogHeight, engine::Color{1, 1, 1, 1});
  panel->setAnchor(0, 0);
  panel->setCornerRadius(2);
  panel->setTouchListener([](engine::TouchEvent&) { return true; });

  engine::TextStyle titleStyle{.size = kTitleSize};
  // Asks for font 1 only when the list has an entry; otherwise the style keeps its default font.
  if (myapp().font.size() >= 1) titleStyle.font = myapp().font(1);
  auto* title = dialog->add<engine::Text>("為這家店評分", titleStyle);
  title->setName("stars title");
  title->setAnchor(0, 0.5);
  title->setPosition(kPad, kTitleY);

  caption_ =
      dialog->add<engine::Text>("", engine::TextStyle{.size = kCaptionSize, .color = kCaptionGrey});
  caption_->setName("stars caption");
  caption_->setPosition(kDialogWidth / 2, kCaptionY);

  // The five cells share the width between the pads: (280 - 40) / 5 = 48. Star 3 then starts at 20
  // + 48 * 2 = 116. kDialogWidth is a double, so the division keeps fractions if the sizes change.
  const double cellWidth = (kDialogWidth - 2 * kPad) / kStars;
  for (int k = 1; k <= kStars; ++k) {
    const auto slot = static_cast<std::size_t>(k - 1);
    auto* cell = dialog->add<engine::Button>(engine::ButtonOptions{
        .width = cellWidth,
        .height = kCellHeight,
        .flashColor = engine::Color{0, 0, 0, 0},
        .onPress = [this, k] { choose(k); },
    });
    cell->setName("star " + std::to_string(k));
    cell->setPosition(kPad + cellWidth * (k - 1), kCellTop);
    cells_[slot] = cell;
    // showChosen() shows one of the two.
    hollow_[slot] = cell->add<engine::Image>("images/staro_g.png", kStarSize, kStarSize);
    hollow_[slot]->setPosition(cellWidth / 2, kCellHeight / 2);
    filled_[slot] = cell->add<engine::Image>("images/star_y.png", kStarSize, kStarSize);
    filled_[slot]->setPosition(cellWidth / 2, kCellHeight / 2);
  }

  // The buttons are laid out from the bottom right corner: top 190 - 6 - 40 = 144, rate at 280 - 8
  // - 64 = 208, and cancel one button width further left at 144. The star cells end at 82 + 50 =
  // 132, just above them.
  const double buttonTop = kDialogHeight - kButtonBottom - kButtonHeight;
  const double rateLeft = kDialogWidth - kButtonRight - kButtonWidth;
  rate_ =
      addTextButton(*dialog, "評分", myapp().mainColor, rateLeft, buttonTop, [this] { send(); });
  rate_->setName("stars rate");
  // Only the look; active_ is what makes send() ignore taps until choose() has run.
  rate_->setAlpha(kDimmedAlpha);
  cancel_ = addTextButton(*dialog, app::texts::cancel(), myapp().mainColor, rateLeft - kButtonWidth,
                          buttonTop, [this] { cancel(); });
  cancel_->setName("stars cancel");
}

// Both images of a cell are set together, so exactly one shows. With chosen_ at 3, stars 1 to 3
// are filled and 4 and 5 hollow; with 0 all five are hollow.
void StarsScene::showChosen() {
  for (int k = 1; k <= kStars; ++k) {
    const auto slot = static_cast<std::size_t>(k - 1);
    filled_[slot]->setVisible(k <= chosen_);
    hollow_[slot]->setVisible(k > chosen_);
  }
  caption_->setText(app::texts::starTip(chosen_));
}

// Any tap enables sending, even one on the star already preset, so the user can confirm the
// present score. Once sent_ is set the choice is frozen, and the display keeps matching the number
// that went out.
void StarsScene::choose(int star) {
  if (sent_) return;
  chosen_ = star;
  active_ = true;
  rate_->setAlpha(1);
  showChosen();
}

void StarsScene::send() {
  if (!active_ || sent_) return;
  // Set before the request goes out, so a second tap cannot send the rating twice and cancel() no
  // longer acts while the reply is awaited.
  sent_ = true;
  const int star = chosen_;
  // The opener owns the request, so that a reply after this dialog has gone still gives it
  // the stars.
  app::App& application = app();
  // Captured only to be compared with the current scene later; the handler never dereferences it,
  // since the parent may have gone by then.
  engine::Scene* parent = this->parent();
  api().rate(key_, star, owner_,
             [&application, parent, self = token(), this, star,
              starComplete = starComplete_](services::Result<services::Done> r) {
               engine::SceneManager& scenes = application.scenes();
               // The thanks go over the store page only while nothing else has come up.
               const bool thank = (self.alive() || scenes.overlay() == nullptr) &&
                                  (!parent || scenes.currentScene() == parent);
               // The token guards the use of `this`; every branch after it relies on captures
               // alone.
               if (self.alive()) scenes.hideOverlay(*this, {engine::Effect::Fade, kCloseFadeMs});
               // The dialog is closed by now, and a transfer failure ends here with neither a tip
               // nor a score for the opener.
               if (!r && r.error().kind == services::Failure::Kind::Network) return;
               // A refusal says why in the server's words, and the store keeps its score.
               if (!r && r.error().kind == services::Failure::Kind::Refused) {
                 if (thank && !r.error().msg.empty())
                   application.showTip(r.error().msg, kRefusedTipMs);
                 return;
               }
               if (thank) application.showTip(app::texts::thanksForRating());
               // Not tied to `thank`: the opener gets its stars even when the tip is held back.
               // destroy() also calls the callback without a score, so the opener must not take an
               // empty answer as a reset.
               if (starComplete) starComplete(star);
             });
}

// Shares sent_ with send(), so whichever comes first wins: cancelling after sending does nothing,
// and sending or choosing after cancelling does nothing either.
void StarsScene::cancel() {
  if (sent_) return;
  sent_ = true;
  cancel_->setAlpha(0.5);
  tween(cancel_, {{engine::Prop::Alpha, 1}},
        engine::TweenOptions{.duration = kCancelFlashMs, .label = "stars cancel flash"});
  manager().hideOverlay(*this);
  if (starComplete_) starComplete_(std::nullopt);
}

// The back key's state is read while the overlay is about to hide and kept for destroy(), which
// runs later and needs to know how the dialog was closed.
void StarsScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) closedByBackKey_ = app().backKeyClosingOverlay();
}

void StarsScene::destroy() {
  // After a back key close the flag is left alone here, because the key's own handling clears it.
  if (!closedByBackKey_) myapp().showOverlay = false;
  if (starComplete_) starComplete_(std::nullopt);
}

}  // namespace qinghe::screens
