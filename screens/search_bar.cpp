/*
 * Runs a title bar with a native text field laid over its middle, and turns what happens in the
 * field into the owner's onBack, onDrop and onSearch calls. Field events arrive in onField(),
 * which keeps accepted_ as the text to fall back to and editing_ as the sign of an open editing
 * phase. The callbacks are called without a test for empty, so the owner must set all three.
 */
#include "screens/search_bar.h"

#include <utility>

#include "app/state/text_code.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/native/native_ui.h"
#include "engine/native/scene_link.h"

namespace qinghe::screens {

namespace {

const engine::Color kBarGrey{0, 0, 0, 0.1};

}  // namespace

SearchBar::SearchBar(app::Screen& screen, Options options)
    : screen_(screen), options_(std::move(options)) {
  app::App& app = screen_.app();
  engine::Group& view = screen_.view();
  const double width = screen_.stage().contentWidth();

  bar_ = buildTitleBar(app, view, "", TitleButton::Back, [this] { options_.onBack(); });
  bar_.bar->setFill(kBarGrey);
  const auto& shadow = app.myapp().shadowPaint;
  auto* shade = view.add<engine::Rect>(width, options_.shadeHeight,
                                       engine::Paint::gradient(shadow.top, shadow.bottom));
  shade->setAnchor(0, 0);
  shade->setPosition(0, bar_.height);
  shade->setName("bar shade");
  clear_ = addTitleBarButton(view, bar_, 0, "images/close_w.png", options_.name + " clear",
                             [this] { clear(); });
  // A hidden button takes no touches.
  clear_->setVisible(false);

  engine::TextInputOptions field;
  const double left = kTitleButtonTapWidth;
  const double right = width - bar_.height;
  // The field is placed by its centre: with left at 50 and right at 270, x is 160 and the width
  // 220.
  field.place = {.x = (left + right) / 2,
                 .y = bar_.height / 2,
                 .width = right - left,
                 .height = bar_.height - 6,
                 .owner = screen_.token(),
                 .screen = &view};
  field.placeholder = options_.placeholder;
  field.textSize = kFieldTextSize;
  field.background = engine::Background::Off;
  field.autocorrect = engine::Autocorrect::Off;
  field.returnKey = engine::ReturnKey::Done;
  field_ = app.native().addTextField(field);
  field_->setListener([this](const engine::TextInputEvent& event) { onField(event); });
  engine::linkScene(app.native(), screen_);
}

void SearchBar::show() {
  field_->setVisible(true);
  screen_.app().native().setFocus(field_);
}

void SearchBar::hide() {
  field_->setVisible(false);
}

void SearchBar::destroy() {
  engine::NativeUi& native = screen_.app().native();
  // Clears the focus only if this field holds it, so another field's focus is left alone.
  if (native.focus() == field_) native.clearFocus();
  field_->removeSelf();
}

void SearchBar::onField(const engine::TextInputEvent& event) {
  switch (event.phase) {
    case engine::EditPhase::Began:
      editing_ = true;
      break;
    case engine::EditPhase::Ended:
      editing_ = false;
      break;
    case engine::EditPhase::Editing:
      if (editing_) options_.onDrop();
      clear_->setVisible(!event.text.empty());
      // Exactly 30 characters are accepted; with 31 the field goes back to accepted_, which stays
      // as it was.
      if (app::textCode::countStringLen(event.text) > kMaxChars)
        field_->setText(accepted_);
      else
        accepted_ = event.text;
      break;
    case engine::EditPhase::Submitted:
      screen_.app().native().clearFocus();
      if (!field_->text().empty()) options_.onSearch(field_->text());
      break;
  }
}

void SearchBar::clear() {
  screen_.app().native().setFocus(field_);
  field_->setText("");
  // Without this, a too long text typed next would bring back the text from before the clearing.
  accepted_.clear();
  clear_->setVisible(false);
  options_.onDrop();
}

}  // namespace qinghe::screens
