/*
 * Implements the single-line field and the multi-line box: it filters and stores the text, reports
 * changes to the listener and draws the result. Committed text is in text_ and unfinished input in
 * composition_, which is drawn after it but is not part of any event. Edits by typing, backspace
 * or setText() on a focused field go through changeText(), which stores the text, lays it out and
 * then fires Editing. Each change of content or style ends in layout(), which places text and
 * caret by one of two routines.
 */
#include "engine/native/text_input.h"

#include <algorithm>
#include <vector>

#include "engine/core/utf8.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/display/text_measurer.h"
#include "engine/native/native_ui.h"

namespace engine {

namespace {

constexpr Color kTextColor{0, 0, 0, 1};
constexpr Color kPlaceholderColor = Color::hex(0x9E9E9E);
constexpr Color kBorderColor = Color::hex(0xBDBDBD);
constexpr Color kCaretColor = Color::hex(0x1E88E5);
constexpr double kCaretWidth = 1.5;
// setText inside an Editing listener fires Editing again, up to this depth.
constexpr int kMaxEditingDepth = 4;

// Takes one code point. Anything longer than one byte, such as an accented letter, is refused.
bool phoneKeypadChar(const std::string& cp) {
  if (cp.size() != 1) return false;
  const char c = cp[0];
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == '(' ||
         c == ')' || c == '#' || c == '*' || c == ' ';
}

std::string joinFrom(const std::vector<std::string>& cps, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to && i < cps.size(); ++i)
    s += cps[i];
  return s;
}

}  // namespace

TextInput::TextInput(NativeUi& ui, Kind kind, const TextInputOptions& o)
    : NativeObject(ui, kind, o.place),
      placeholder_(utf8::sanitize(o.placeholder)),
      textSize_(o.textSize > 0 ? o.textSize : 14),
      background_(o.background),
      keyboard_(o.keyboard),
      returnKey_(o.returnKey),
      autocorrect_(o.autocorrect),
      spellCheck_(o.spellCheck),
      editable_(o.editable) {
  // Done in the body because filter() reads keyboard_, which must be set by then.
  text_ = filter(o.text);
  Group& v = view();
  box_ = v.add<Rect>(width(), height());
  box_->setAnchor(0, 0);
  box_->setTouchListener([this](TouchEvent& ev) { return handleTouch(ev); });
  clip_ = v.add<Container>(width(), height());
  clip_->setAnchor(0, 0);
  label_ = clip_->add<Text>("");
  composing_ = clip_->add<Text>("");
  underline_ = clip_->add<Rect>(0, 1, kTextColor);
  underline_->setAnchor(0, 0);
  caret_ = clip_->add<Rect>(kCaretWidth, textSize_, kCaretColor);
  caret_->setAnchor(0, 0);
  layout();
  if (!o.visible) setVisible(false);
}

TextInput::~TextInput() = default;

bool TextInput::focused() const {
  return ui().focus() == this;
}

// Without focus the text changes silently. With focus it is reported as a full replacement: "abc"
// to "xy" gives start 0, deleted count 3 and added text "xy". Text that is equal after filtering
// changes nothing and leaves the composition alone.
void TextInput::setText(std::string_view text) {
  std::string next = filter(text);
  if (next == text_) return;
  composition_.clear();
  if (!focused()) {
    text_ = std::move(next);
    layout();
    return;
  }
  const std::size_t oldLength = utf8::length(text_);
  std::string added = next;
  changeText(std::move(next), 0, oldLength, std::move(added));
}

void TextInput::setPlaceholder(std::string_view placeholder) {
  placeholder_ = utf8::sanitize(placeholder);
  layout();
}

void TextInput::setTextSize(double size) {
  if (size <= 0) return;
  textSize_ = size;
  layout();
}

void TextInput::setBackground(Background b) {
  background_ = b;
  layout();
}

void TextInput::setEditable(Editable e) {
  editable_ = e;
  if (e == Editable::No && focused()) ui().setFocus(nullptr);
}

// Applies to typed text and to text set by code. On a single-line field with the Number keyboard,
// "1\t2\na" becomes "1 2": the tab turns into a space, and the newline and the letter are dropped.
std::string TextInput::filter(std::string_view typed) const {
  std::string out;
  for (const std::string& cp : utf8::split(typed)) {
    if (cp == "\r") continue;
    if (cp == "\n") {
      if (multiline()) out += cp;
      continue;
    }
    if (cp == "\t") {
      out += ' ';
      continue;
    }
    if (cp.size() == 1 && (static_cast<unsigned char>(cp[0]) < 0x20 || cp[0] == 0x7F)) continue;
    if (keyboard_ == KeyboardType::Number && !phoneKeypadChar(cp)) continue;
    out += cp;
  }
  return out;
}

void TextInput::fire(EditPhase phase) {
  TextInputEvent ev;
  ev.phase = phase;
  ev.target = this;
  ev.text = text_;
  // The lambda holds ev by reference, so deliver() has to run it before returning.
  ui().deliver("text input listener", owner(), [&] {
    if (listener_) listener_(ev);
  });
}

// start and deleted count code points, not bytes. The text is stored and laid out before the
// listener runs, so a listener that reads the field sees the new state.
void TextInput::changeText(std::string next, std::size_t start, std::size_t deleted,
                           std::string added) {
  TextInputEvent ev;
  ev.phase = EditPhase::Editing;
  ev.target = this;
  ev.oldText = std::move(text_);
  text_ = std::move(next);
  ev.text = text_;
  ev.startPosition = start;
  ev.deletedCount = deleted;
  ev.addedText = std::move(added);
  layout();
  // Changes nested deeper than the limit are still stored and drawn but not announced, which stops
  // a listener that keeps calling setText() from recursing forever.
  if (editingDepth_ >= kMaxEditingDepth) return;
  ++editingDepth_;
  ui().deliver("text input listener", owner(), [&] {
    if (listener_) listener_(ev);
  });
  --editingDepth_;
}

// Adds at the end of the text, since there is no movable caret.
void TextInput::insert(std::string_view typed) {
  composition_.clear();
  std::string added = filter(typed);
  if (added.empty()) {
    // Even with nothing to add, the cleared composition must vanish from the screen.
    layout();
    return;
  }
  const std::size_t start = utf8::length(text_);
  std::string next = text_ + added;
  changeText(std::move(next), start, 0, std::move(added));
}

// Removes one code point: "abc" becomes "ab" with start 2 and deleted count 1. Ignored during a
// composition, which is changed through compose() instead.
void TextInput::backspace() {
  if (!composition_.empty() || text_.empty()) return;
  std::vector<std::string> cps = utf8::split(text_);
  cps.pop_back();
  changeText(joinFrom(cps, 0, cps.size()), cps.size(), 1, "");
}

void TextInput::compose(std::string_view composing) {
  composition_ = utf8::sanitize(composing);
  layout();
}

// A box takes a newline as ordinary typed text; a field drops its composition and fires Submitted,
// keeping the focus.
void TextInput::returnKeyPressed() {
  if (multiline()) {
    insert("\n");
    return;
  }
  composition_.clear();
  layout();
  fire(EditPhase::Submitted);
}

bool TextInput::handleTouch(const TouchEvent& ev) {
  if (ev.phase == TouchPhase::Began) {
    // This is touch focus, not keyboard focus: it brings the end of the touch here even if the
    // finger has slid off the box. Lifting it outside the bounds then leaves the keyboard focus as
    // it was.
    ev.focus->setFocus(ev.id, box_);
  } else if (ev.phase == TouchPhase::Ended) {
    ev.focus->releaseFocus(ev.id);
    if (bounds().contains(ev.x, ev.y) && editable_ == Editable::Yes) ui().setFocus(this);
  }
  return true;
}

void TextInput::stoppedShowing() {
  composition_.clear();
}

void TextInput::layout() {
  // Can still be reached after removal: release() sets the flag first and then takes the focus
  // away, which calls layout().
  if (removed()) return;
  box_->setSize(width(), height());
  if (background_ == Background::On) {
    box_->setFill(Color{1, 1, 1, 1});
    box_->setStroke(kBorderColor, 1);
  } else {
    // Clear, but still the field's tap area.
    box_->setFill(Color{1, 1, 1, 0});
    box_->setStroke(kBorderColor, 0);
  }
  clip_->setWidth(width());
  clip_->setHeight(height());

  TextStyle style;
  style.size = textSize_;
  const bool showPlaceholder = text_.empty() && composition_.empty();
  style.color = showPlaceholder ? kPlaceholderColor : kTextColor;
  const double pad = background_ == Background::On ? 6 : 2;
  // Kept at 1 or more because a wrap width of 0 means no wrapping.
  if (multiline()) style.wrapWidth = std::max(1.0, width() - 2 * pad);
  label_->setStyle(style);
  if (showPlaceholder)
    label_->setText(placeholder_);
  else
    label_->setText(multiline() ? text_ + composition_ : text_);

  if (multiline())
    layoutMulti(pad);
  else
    layoutSingle(pad);
  caret_->setVisible(focused() && shown());
}

void TextInput::layoutSingle(double pad) {
  const bool showPlaceholder = text_.empty() && composition_.empty();
  TextStyle style;
  style.size = textSize_;
  style.color = kTextColor;
  composing_->setStyle(style);
  composing_->setText(composition_);
  composing_->setVisible(!composition_.empty());
  underline_->setVisible(!composition_.empty());

  // A placeholder counts as no width, so the caret stands at its start.
  const double tw = showPlaceholder || text_.empty() ? 0 : label_->textWidth();
  const double cw = composition_.empty() ? 0 : composing_->textWidth();
  // With width 100 and pad 6, 88 is available. Text of 120, a composition of 10 and the caret's
  // 1.5 total 131.5, so the offset is -43.5 and the caret sits at 92.5, ending at the right
  // padding.
  const double avail = width() - 2 * pad;
  const double total = tw + cw + kCaretWidth;
  // Long text scrolls left so that its end and the caret stay in sight.
  const double offset = !showPlaceholder && total > avail ? avail - total : 0;
  const double mid = height() / 2;
  label_->setAnchor(0, 0.5);
  label_->setPosition(pad + offset, mid);
  composing_->setAnchor(0, 0.5);
  composing_->setPosition(pad + offset + tw, mid);
  underline_->setSize(cw, 1);
  underline_->setPosition(pad + offset + tw, mid + composing_->height() / 2 - 1);
  const double caretH = textSize_ * 1.25;
  caret_->setSize(kCaretWidth, caretH);
  caret_->setPosition(pad + offset + tw + cw, mid - caretH / 2);
}

// The composition is already part of the label's text here, so that it wraps with the rest; its
// separate label and underline stay hidden.
void TextInput::layoutMulti(double pad) {
  const bool showPlaceholder = text_.empty() && composition_.empty();
  composing_->setVisible(false);
  underline_->setVisible(false);
  const double wrap = label_->style().wrapWidth;
  const TextMetrics& m = label_->metrics();
  const double lineH = m.lines > 0 ? m.height / m.lines : textSize_ * 1.25;
  // With height 60 and pad 6, 48 is available. Text 80 high gets an offset of -32, which puts its
  // lower edge at 54, just above the bottom padding.
  const double avail = height() - 2 * pad;
  // Text taller than the box scrolls up so that its end stays in sight.
  const double offset = !showPlaceholder && m.height > avail ? avail - m.height : 0;
  label_->setAnchor(0, 0);
  label_->setPosition(pad, pad + offset);

  double caretX = 0, caretY = 0;
  if (!showPlaceholder) {
    const std::string shown = text_ + composition_;
    // Only the text after the last newline decides the caret's x. If the text ends in a newline,
    // that part is empty and the caret goes to the left edge.
    const std::size_t nl = shown.rfind('\n');
    const std::string para = nl == std::string::npos ? shown : shown.substr(nl + 1);
    TextStyle one = label_->style();
    one.wrapWidth = 0;
    TextMeasurer& te = ui().stage().textMeasurer();
    double w = te.measure(para, one).width;
    if (w > wrap) {
      // The last wrapped line starts where a prefix first needs as many lines as the whole.
      const std::vector<std::string> cps = utf8::split(para);
      const int lines = te.measure(para, label_->style()).lines;
      // Binary search over prefix lengths; it relies on a longer prefix never needing fewer lines.
      // If 25 characters wrap 10 to a line, the whole needs 3 lines and the shortest prefix that
      // does has 21, so the last line is the 5 characters from index 20.
      std::size_t lo = 1, hi = cps.size();
      while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (te.measure(joinFrom(cps, 0, mid), label_->style()).lines >= lines)
          hi = mid;
        else
          lo = mid + 1;
      }
      w = te.measure(joinFrom(cps, lo - 1, cps.size()), one).width;
    }
    caretX = std::min(w, wrap);
    caretY = std::max(0.0, m.height - lineH);
  }
  caret_->setSize(kCaretWidth, lineH);
  caret_->setPosition(pad + caretX, pad + offset + caretY);
}

}  // namespace engine
