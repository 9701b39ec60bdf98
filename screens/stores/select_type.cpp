/*
 * Lets the user tick store types on a sheet that slides up from the bottom edge. The ticks live in
 * the rows' switches while the sheet is open, and the shared `selectType` changes only on confirm,
 * so cancelling leaves the former selection. Confirm and cancel both go through close, which
 * slides the sheet down and then asks the manager to hide the overlay. The parent scene is told
 * when the overlay begins to show and to hide, and `showOverlay` is set from create until destroy,
 * except after the back key.
 */
#include "screens/stores/select_type.h"

#include <cmath>
#include <string>
#include <utility>

#include "app/shell/drawing.h"
#include "app/shell/touch_listeners.h"
#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

namespace qinghe::screens {

namespace {
constexpr double kColumnWidth = 80;
constexpr double kFootHeight = 44;
constexpr double kConfirmShare = 2.0 / 3.0;
constexpr double kBoxSize = 20;
constexpr double kRowPad = 15;
constexpr double kArrowSize = 16;
constexpr engine::TimeMs kShowFadeMs = 200;
const engine::Color kDivider = engine::Color::hex(0xDDDDDD);
const engine::Color kGrey = engine::Color::hex(0x888888);

using app::addCentredText;
using app::addRect;

}  // namespace

engine::OverlayOptions SelectTypeScene::overlayOptions() {
  return {engine::Modality::Modal, engine::Effect::Fade, kShowFadeMs,
          engine::SceneParams::object()};
}

bool showSelectType(app::App& app, engine::Token owner, SelectTypeAnswers answers) {
  answers.selectLevel = app::boundAnswer(owner, std::move(answers.selectLevel));
  return app.showOverlay("selectType", SelectTypeScene::overlayOptions(),
                         SelectTypeOpening{{}, std::move(answers), owner});
}

// Rows count from 1, so row 1 is rows_[0]. Zero or a row past the last gives null.
engine::Switch* SelectTypeScene::box(std::size_t row) const {
  return row >= 1 && row <= rows_.size() ? rows_[row - 1].box : nullptr;
}

engine::Rect* SelectTypeScene::rowTapArea(std::size_t row) const {
  return row >= 1 && row <= rows_.size() ? rows_[row - 1].tap : nullptr;
}

void SelectTypeScene::create(const engine::SceneParams& params) {
  // Kept for confirm, which calls selectLevel long after the opening has been taken.
  answers_ = app().openings().take<SelectTypeOpening>(params).answers;
  myapp().showOverlay = true;
  const double w = stage().contentWidth();
  const double h = stage().contentHeight();
  // Taps on the backdrop do nothing: the filter stays open.
  auto* backdrop = addRect(view(), 0, 0, w, h, engine::Color{0, 0, 0, 0.5});
  backdrop->setName("type backdrop");
  backdrop->setTouchListener([](engine::TouchEvent&) { return true; });
  buildSheet();
}

void SelectTypeScene::buildSheet() {
  const double w = stage().contentWidth();
  sheet_ = view().add<engine::Group>();
  sheet_->setName("type sheet");
  // The sheet starts just below the visible area; show then raises it by its own height, and close
  // brings it back to this y.
  sheet_->setY(stage().contentHeight());
  auto* panel = addRect(*sheet_, 0, 0, w, kSheetHeight, engine::Color{1, 1, 1, 1});
  panel->setTouchListener([](engine::TouchEvent&) { return true; });

  const double listHeight = kSheetHeight - kFootHeight;
  auto* heading =
      addCentredText(*sheet_, "分類", 16, engine::Color{0, 0, 0, 1}, kColumnWidth / 2, 40);
  heading->setName("type heading");
  addCentredText(*sheet_, "(可複選)", 11, kGrey, kColumnWidth / 2, 62);
  addRect(*sheet_, kColumnWidth, 0, 1, listHeight, kDivider);
  auto* arrow = sheet_->add<engine::Image>("images/arrow_gray_h.png", kArrowSize, kArrowSize);
  // x is 80 - 8 - 2 = 70: half the arrow's width plus a gap of 2 to the left of the divider at 80.
  arrow->setPosition(kColumnWidth - kArrowSize / 2 - 2, 40);

  buildList(kColumnWidth + 1, w - kColumnWidth - 1, listHeight);

  // The foot: "確定" wide in the main colour, "取消" narrow and white.
  const double footTop = listHeight;
  // Rounded so that the two buttons meet on a whole unit, and cancel takes the rest. For a width
  // of 320, confirm gets 213 and cancel 107.
  const double confirmWidth = std::round(w * kConfirmShare);
  confirm_ = addRect(*sheet_, 0, footTop, confirmWidth, kFootHeight, myapp().mainColor);
  confirm_->setName("type confirm");
  confirm_->setTouchListener(app::onRelease(confirm_, [this] { confirm(); }));
  addCentredText(*sheet_, app::texts::confirm(), 16, engine::Color{1, 1, 1, 1}, confirmWidth / 2,
                 footTop + kFootHeight / 2);
  cancel_ = addRect(*sheet_, confirmWidth, footTop, w - confirmWidth, kFootHeight,
                    engine::Color{1, 1, 1, 1});
  cancel_->setName("type cancel");
  cancel_->setTouchListener(app::onRelease(cancel_, [this] { close(); }));
  addCentredText(*sheet_, app::texts::cancel(), 16, kGrey, (confirmWidth + w) / 2,
                 footTop + kFootHeight / 2);
  addRect(*sheet_, 0, footTop, w, 1, kDivider);
}

void SelectTypeScene::buildList(double left, double width, double height) {
  engine::ScrollViewOptions options;
  options.left = left;
  options.top = 0;
  options.width = width;
  options.height = height;
  options.scrollBar = engine::ScrollBar::Hidden;
  list_ = sheet_->add<engine::ScrollView>(tweens(), options);
  list_->setName("type list");

  const auto& types = myapp().typeList;
  const auto& ticked = myapp().selectType;
  // Sized once before the loop: the loop holds a reference into rows_, which growing the vector
  // could invalidate, and the listeners later look their row up by index.
  rows_.resize(types.size());
  for (std::size_t k = 1; k <= types.size(); ++k) {
    Row& row = rows_[k - 1];
    auto* group = list_->content().add<engine::Group>();
    group->setName("type row " + std::to_string(k));
    group->setY((static_cast<double>(k) - 1) * kRowHeight);

    row.tap = addRect(*group, 0, 0, width, kRowHeight, engine::Color{0, 0, 0, 0});
    // The rectangle is fully transparent, so it has to ask for touches explicitly to make the
    // whole row tappable.
    row.tap->setHitTest(engine::HitTest::Always);
    row.flash = addRect(*group, 0, 0, width, kRowHeight, engine::Color{0, 0, 0, 0.1});
    row.flash->setAlpha(0);
    auto* name =
        addCentredText(*group, types(k), 14, engine::Color{0, 0, 0, 1}, kRowPad, kRowHeight / 2);
    name->setAnchor(0, 0.5);
    if (k < types.size()) addRect(*group, 0, kRowHeight - 1, width, 1, kDivider);

    engine::SwitchOptions box;
    // Ticks are restored by the type's text, not by its position, so a stored name that is no
    // longer in `typeList` ticks nothing.
    box.initial = ticked.positionOf(types(k)) ? engine::SwitchState::On : engine::SwitchState::Off;
    box.size = kBoxSize;
    box.scrollView = list_;
    box.onPress = [this, k](engine::Switch&) { settleTicks(k); };
    row.box = group->add<engine::Switch>(box);
    row.box->setName("type box " + std::to_string(k));
    row.box->setPosition(width - kRowPad - kBoxSize, (kRowHeight - kBoxSize) / 2);

    row.tap->setTouchListener(app::tapOrDrag(row.tap, *list_, [this, k] {
      engine::Rect* flash = rows_[k - 1].flash;
      flash->setAlpha(1);
      after(
          kFlashMs, [flash] { flash->setAlpha(0); }, "type row flash");
      engine::Switch* sw = rows_[k - 1].box;
      // A tap on the row flips the switch itself and then calls settleTicks, the same step the
      // switch's own press runs, so both ways of ticking keep row 1 in line.
      sw->setState(sw->isOn() ? engine::SwitchState::Off : engine::SwitchState::On);
      settleTicks(k);
    }));
  }
}

// Keeps row 1 as the switch for all rows. When it changes, the other rows copy its state; when
// another row changes, row 1 is on exactly if rows 2 to the last are all on. With four rows and 2
// and 3 ticked, ticking 4 turns row 1 on; unticking 3 then turns it off and leaves 2 and 4 ticked.
void SelectTypeScene::settleTicks(std::size_t row) {
  if (rows_.empty()) return;
  if (row == 1) {
    const engine::SwitchState state = rows_.front().box->state();
    for (Row& r : rows_)
      r.box->setState(state);
    return;
  }
  bool all = true;
  for (std::size_t k = 1; k < rows_.size(); ++k)
    all = all && rows_[k].box->isOn();
  rows_.front().box->setState(all ? engine::SwitchState::On : engine::SwitchState::Off);
}

void SelectTypeScene::confirm() {
  if (closing_) return;
  app::OneBased<std::string> selected;
  const auto& types = myapp().typeList;
  for (std::size_t k = 1; k <= rows_.size(); ++k) {
    // Row k stands for entry k of `typeList`, so that list must keep its order while the sheet is
    // open. Row 1's own text is stored too when it is on, and no ticks give an empty selection.
    if (rows_[k - 1].box->isOn()) selected.push_back(types(k));
  }
  // The selection is stored before selectLevel is called, since the caller reads it from the
  // shared state. The callback does not wait for the sheet to finish sliding down.
  myapp().selectType = std::move(selected);
  close();
  if (answers_.selectLevel) answers_.selectLevel();
}

void SelectTypeScene::close() {
  if (closing_) return;
  // From here a second press on confirm or cancel does nothing, so the selection is not written
  // again and the slide is not restarted.
  closing_ = true;
  // Stops a slide up that is still running; otherwise two tweens would move the same y in opposite
  // directions.
  tweens().cancelAll(sheet_);
  engine::TweenOptions slide;
  slide.duration = kSlideMs;
  slide.easing = engine::Easing::OutQuart;
  slide.label = "type sheet down";
  // The overlay is hidden only when the slide is complete, so the sheet stays in view on its way
  // down.
  slide.onComplete = [this] { manager().hideOverlay(*this); };
  tween(sheet_, {{engine::Prop::Y, stage().contentHeight()}}, slide);
}

void SelectTypeScene::show(engine::Phase phase, const engine::SceneParams&) {
  if (phase != engine::Phase::Will) return;
  app().overlayWatch().tell(parent(), app::PanelMoment::Began);
  engine::TweenOptions slide;
  slide.duration = kSlideMs;
  slide.easing = engine::Easing::OutQuart;
  slide.label = "type sheet up";
  tween(sheet_, {{engine::Prop::Y, stage().contentHeight() - kSheetHeight}}, slide);
}

void SelectTypeScene::hide(engine::Phase phase) {
  if (phase != engine::Phase::Will) return;
  // Noted now for destroy, which runs later and decides by it whether to reset `showOverlay`.
  closedByBackKey_ = app().backKeyClosingOverlay();
  app().overlayWatch().tell(parent(), app::PanelMoment::Ended);
  app().native().clearFocus();
}

// Closed by the back key, it leaves `showOverlay` to the key's 250 ms reset, as the side menu
// and the sort button do, so a second press in that window does nothing.
void SelectTypeScene::destroy() {
  app().native().clearFocus();
  if (!closedByBackKey_) myapp().showOverlay = false;
}

}  // namespace qinghe::screens
