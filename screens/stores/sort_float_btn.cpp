/*
 * Shows a floating button whose tap opens three chips above it, reports taps and the chosen sort
 * order through the answers given at opening, and sends the third choice to the area chooser.
 * openMenu and closeMenu keep menuOpen_, the shared showOverlay flag and the chips_ slots in step.
 * On closing only the backdrop fades, and hold_ covers that time so that one tap during the fade
 * does not reopen the menu. Chips are built in stages chained by tween completions, so a label and
 * an icon exist later than their box.
 */
#include "screens/stores/sort_float_btn.h"

#include <string>
#include <utility>

#include "app/shell/openers.h"
#include "app/shell/touch_listeners.h"
#include "engine/display/stage.h"

namespace qinghe::screens {

namespace {
constexpr double kMargin = 10;
// Height of the address bar at the foot of the store screens.
constexpr double kBottomBar = 18;
constexpr double kSortIconSize = 24;
constexpr double kChipIconSize = 20;
constexpr double kChipPadLeft = 15;
constexpr double kChipIconGap = 10;
// Label width + icon width + kChipExtra.
constexpr double kChipExtra = 50;
constexpr double kLabelSize = 14;
constexpr double kDimLabel = 0.3;
constexpr double kDimIcon = 0.1;
constexpr engine::TimeMs kWidenBaseMs = 50;
constexpr engine::TimeMs kWidenStepMs = 25;
constexpr engine::TimeMs kShowFadeMs = 200;
constexpr const char* kChipIcons[SortFloatBtnScene::kChoices] = {
    "images/navi_w.png", "images/star_y.png", "images/location_r.png"};

// Anything but a choice number dims no chip.
int chipIndex(int sortIndex) {
  // The result is the number of the chip to dim, with 0 for none: 2 stays 2, while 7 and -1 both
  // give 0.
  return sortIndex >= 1 && sortIndex <= 3 ? sortIndex : 0;
}
}  // namespace

engine::OverlayOptions SortFloatBtnScene::overlayOptions() {
  return {engine::Modality::NotModal, engine::Effect::Fade, kShowFadeMs,
          engine::SceneParams::object()};
}

bool showSortFloatBtn(app::App& app, SortButtonParams params, engine::Token owner,
                      SortButtonAnswers answers) {
  answers.floatBtnCreate = app::boundAnswer(owner, std::move(answers.floatBtnCreate));
  answers.selectSort = app::boundAnswer(owner, std::move(answers.selectSort));
  return app.showOverlay("sortFloatBtn", SortFloatBtnScene::overlayOptions(),
                         SortButtonOpening{params, std::move(answers), owner});
}

// Testing choice >= 1 first keeps choice - 1 from wrapping round for 0. The slot is empty again
// after closeMenu.
engine::Rect* SortFloatBtnScene::chip(std::size_t choice) const {
  return choice >= 1 && choice <= kChoices ? chips_[choice - 1].box : nullptr;
}

// Null until the chip has finished rising, because addChip makes the label in the rise's
// completion.
engine::Text* SortFloatBtnScene::chipLabel(std::size_t choice) const {
  return choice >= 1 && choice <= kChoices ? chips_[choice - 1].label : nullptr;
}

engine::Image* SortFloatBtnScene::chipIcon(std::size_t choice) const {
  return choice >= 1 && choice <= kChoices ? chips_[choice - 1].icon : nullptr;
}

bool SortFloatBtnScene::pressedImageShown() const {
  return pressed_ && pressed_->visible();
}

void SortFloatBtnScene::create(const engine::SceneParams& params) {
  SortButtonOpening opening = app().openings().take<SortButtonOpening>(params);
  index_ = chipIndex(opening.params.sortIndex);
  answers_ = std::move(opening.answers);
  const double w = stage().contentWidth();
  const double h = stage().contentHeight();

  // Transparent, it is not hit, so the screen beneath works as usual.
  backdrop_ = view().add<engine::Rect>(w, h, engine::Color{0, 0, 0, 0.5});
  backdrop_->setName("sort backdrop");
  backdrop_->setAnchor(0, 0);
  backdrop_->setAlpha(0);
  // Acts only when a touch ends while the menu is open. During the fade-out menuOpen_ is already
  // false, so a further tap does not answer false twice.
  backdrop_->setTouchListener([this](engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Ended && menuOpen_) {
      closeMenu();
      if (answers_.floatBtnCreate) answers_.floatBtnCreate(false);
    }
    return true;
  });

  button_ = view().add<engine::Group>();
  button_->setName("sort button");
  button_->setPosition(w - kMargin - kButtonSize / 2, h - kBottomBar - kMargin - kButtonSize / 2);
  normal_ = button_->add<engine::Image>("images/floatBtn.png", kButtonSize, kButtonSize);
  pressed_ = button_->add<engine::Image>("images/floatBtn_b.png", kButtonSize, kButtonSize);
  pressed_->setVisible(false);
  button_->add<engine::Image>("images/sort_w.png", kSortIconSize, kSortIconSize);
  auto* target = button_->add<engine::Rect>(kButtonSize, kButtonSize, engine::Color{0, 0, 0, 0});
  target->setName("sort button tap");
  target->setHitTest(engine::HitTest::Always);
  target->setTouchListener(app::onRelease(target, [this] { tapButton(); }));
}

void SortFloatBtnScene::tapButton() {
  normal_->setVisible(false);
  pressed_->setVisible(true);
  // A second tap within kPressedMs restarts the time. With taps at 0 and 100 ms, the first timer
  // would otherwise bring the normal image back at 150 ms, not 250.
  if (pressedTimer_ != 0) loop().cancel(pressedTimer_);
  pressedTimer_ = after(
      kPressedMs,
      [this] {
        pressedTimer_ = 0;
        pressed_->setVisible(false);
        normal_->setVisible(true);
      },
      "sort button pressed");
  // Runs before the menu changes, so a tap that closes the chips answers true as well, and
  // menuOpen() still gives the old state.
  if (answers_.floatBtnCreate) answers_.floatBtnCreate(true);
  if (menuOpen_) {
    closeMenu();
  } else if (!hold_) {
    openMenu();
  } else {
    // The backdrop of the menu just closed is still fading: this tap only lets the next
    // one open the menu.
    hold_ = false;
  }
}

void SortFloatBtnScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) closedByBackKey_ = app().backKeyClosingOverlay();
}

// Replaced by another overlay while its chips are open, it clears `showOverlay` itself; closed
// by the back key, it leaves the flag to the key's 250 ms reset.
void SortFloatBtnScene::destroy() {
  if (menuOpen_ && !closedByBackKey_) myapp().showOverlay = false;
}

void SortFloatBtnScene::openMenu() {
  hold_ = true;
  menuOpen_ = true;
  // A fade-out can still be running: after a close at 0 ms, a tap at 50 ms clears hold_ and one at
  // 100 ms opens again, before the 150 ms fade has ended. Left alone, the old tween would work
  // against the new one and its completion would clear hold_ under an open menu.
  if (backdropTween_ != 0) tweens().cancel(backdropTween_);
  engine::TweenOptions fade;
  fade.duration = kBackdropFadeMs;
  fade.label = "sort backdrop in";
  backdropTween_ = tween(backdrop_, {{engine::Prop::Alpha, 1}}, fade);
  myapp().showOverlay = true;
  for (std::size_t i = 1; i <= kChoices; ++i)
    addChip(i);
}

// The chip starts as a circle at the button's top right and rises to its place. Then the label is
// made and measured to find the final width, the box widens to it, and the icon comes last. The
// slot should be empty, as its pointers are overwritten.
void SortFloatBtnScene::addChip(std::size_t choice) {
  Chip& chip = chips_[choice - 1];
  const double right = button_->x() + kButtonSize / 2;
  const double buttonTop = button_->y() - kButtonSize / 2;
  chip.group = view().add<engine::Group>();
  chip.group->setName("sort chip " + std::to_string(choice));
  chip.group->setPosition(right, buttonTop);
  chip.box = chip.group->add<engine::Rect>(kChipHeight, kChipHeight, engine::Color{1, 1, 1, 1});
  // Anchored at its right edge, the box grows to the left, so x positions inside the group are
  // negative.
  chip.box->setAnchor(1, 0.5);
  chip.box->setCornerRadius(kChipHeight / 2);
  const bool disabled = index_ != 0 && static_cast<std::size_t>(index_) == choice;
  chip.box->setTouchListener(app::onRelease(chip.box, [this, choice, disabled] {
    if (!disabled) choose(choice);
  }));

  const double restY = button_->y() - kChipSpacing * static_cast<double>(choice);
  engine::TweenOptions rise;
  rise.duration = kChipRiseMs;
  rise.label = "sort chip rise";
  rise.onComplete = [this, choice, disabled] {
    Chip& c = chips_[choice - 1];
    const auto& titles = myapp().sortTitle;
    engine::TextStyle style;
    style.size = kLabelSize;
    c.label = c.group->add<engine::Text>(choice <= titles.size() ? titles(choice) : "", style);
    // The extra 50 is 15 before the icon, 10 between icon and label and 25 after the label. A
    // label 42 wide gives a width of 112, with the icon at -97 and the label from -67 to -25.
    const double width = c.label->width() + kChipIconSize + kChipExtra;
    c.label->setAnchor(0, 0.5);
    c.label->setPosition(-width + kChipPadLeft + kChipIconSize + kChipIconGap, 0);
    if (disabled) c.label->setAlpha(kDimLabel);
    engine::TweenOptions widen;
    widen.duration = kWidenBaseMs + kWidenStepMs * static_cast<engine::TimeMs>(choice);
    widen.label = "sort chip widen";
    widen.onComplete = [this, choice, width, disabled] {
      Chip& done = chips_[choice - 1];
      done.icon =
          done.group->add<engine::Image>(kChipIcons[choice - 1], kChipIconSize, kChipIconSize);
      done.icon->setAnchor(0, 0.5);
      done.icon->setPosition(-width + kChipPadLeft, 0);
      if (disabled) done.icon->setAlpha(kDimIcon);
    };
    tween(c.box, {{engine::Prop::Width, width}}, widen);
  };
  tween(chip.group, {{engine::Prop::Y, restY}}, rise);
}

void SortFloatBtnScene::closeMenu() {
  const bool wasOpen = menuOpen_;
  menuOpen_ = false;
  myapp().showOverlay = false;
  // Chips go at once, without a fade. Resetting the slots drops the pointers to them, so the chip
  // getters return null.
  for (Chip& chip : chips_) {
    if (chip.group) chip.group->removeSelf();
    chip = Chip{};
  }
  // With no menu open there is no fade to wait for, so the hold is lifted directly.
  if (!wasOpen) {
    hold_ = false;
    return;
  }
  if (backdropTween_ != 0) tweens().cancel(backdropTween_);
  engine::TweenOptions fade;
  fade.duration = kBackdropFadeMs;
  fade.label = "sort backdrop out";
  fade.onComplete = [this] {
    backdropTween_ = 0;
    hold_ = false;
  };
  backdropTween_ = tween(backdrop_, {{engine::Prop::Alpha, 0}}, fade);
}

void SortFloatBtnScene::choose(std::size_t choice) {
  closeMenu();
  if (choice == kChoices) {
    // Last: the change of screen takes this overlay down.
    app::openAreaChooser(app());
    return;
  }
  if (answers_.selectSort) answers_.selectSort(static_cast<int>(choice));
}

}  // namespace qinghe::screens
