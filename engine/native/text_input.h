#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/input/touch.h"
#include "engine/native/native_object.h"

namespace engine {

class Container;
class Rect;
class Text;

enum class KeyboardType { Default, Number, Url };
enum class ReturnKey { Done, Next };
enum class Background { On, Off };
enum class Autocorrect { On, Off };
enum class SpellCheck { On, Off };
enum class Editable { Yes, No };

struct TextInputOptions {
  NativePlacement place{};
  std::string placeholder{};
  std::string text{};
  double textSize = 14;
  Background background = Background::On;
  KeyboardType keyboard = KeyboardType::Default;
  ReturnKey returnKey = ReturnKey::Done;
  Autocorrect autocorrect = Autocorrect::On;
  SpellCheck spellCheck = SpellCheck::On;
  Editable editable = Editable::Yes;
  bool visible = true;
};

enum class EditPhase { Began, Editing, Submitted, Ended };

class TextInput;

struct TextInputEvent {
  EditPhase phase = EditPhase::Began;
  TextInput* target = nullptr;
  // The field's text (after the change, for Editing).
  std::string text{};
  // Editing only: the text before the change, where the change starts (in characters,
  // from 0), how many characters went and what came in their place.
  std::string oldText{};
  std::size_t startPosition = 0;
  std::size_t deletedCount = 0;
  std::string addedText{};
};

using TextInputListener = std::function<void(const TextInputEvent&)>;

// A native single-line text field or multi-line text box.
//
// An editing phase is open while the field has the keyboard focus: Began when it gets the
// focus (a tap on it, or NativeUi::setFocus), Ended when it loses it (focus moved, taken
// away, the field hidden or removed). Typed text, backspace and the return key reach only
// the focused field; the caret stays at the end of the text. A single-line field answers
// the return key with Submitted; a text box takes it as a line break.
//
// setText() fires Editing only while an editing phase is open, as on phones.
// The Number keyboard lets through digits and the punctuation of a phone keypad
// (+ - . , ( ) # * and space); other characters typed into it are dropped.
class TextInput final : public NativeObject {
 public:
  TextInput(NativeUi& ui, Kind kind, const TextInputOptions& options);
  ~TextInput() override;

  bool multiline() const { return kind() == Kind::TextBox; }

  // Runs for every event while the owner is alive.
  void setListener(TextInputListener listener) { listener_ = std::move(listener); }

  const std::string& text() const { return text_; }
  void setText(std::string_view text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string_view placeholder);
  // The IME text being composed, drawn after the text and not yet part of it.
  const std::string& composition() const { return composition_; }

  double textSize() const { return textSize_; }
  void setTextSize(double size);
  Background background() const { return background_; }
  void setBackground(Background b);
  KeyboardType keyboardType() const { return keyboard_; }
  void setKeyboardType(KeyboardType k) { keyboard_ = k; }
  ReturnKey returnKey() const { return returnKey_; }
  void setReturnKey(ReturnKey r) { returnKey_ = r; }
  Autocorrect autocorrect() const { return autocorrect_; }
  void setAutocorrect(Autocorrect a) { autocorrect_ = a; }
  SpellCheck spellCheck() const { return spellCheck_; }
  void setSpellCheck(SpellCheck s) { spellCheck_ = s; }
  // A field that is not editable takes no focus and no typing; setText still works.
  Editable editable() const { return editable_; }
  void setEditable(Editable e);

  bool focused() const;

 protected:
  void layout() override;
  void stoppedShowing() override;

 private:
  friend class NativeUi;
  // Keyboard input, from NativeUi while this field has the focus.
  void insert(std::string_view typed);
  void backspace();
  void compose(std::string_view composing);
  void returnKeyPressed();
  void fire(EditPhase phase);
  void changeText(std::string next, std::size_t start, std::size_t deleted, std::string added);
  std::string filter(std::string_view typed) const;
  bool handleTouch(const TouchEvent& ev);
  void layoutSingle(double pad);
  void layoutMulti(double pad);

  TextInputListener listener_;
  std::string text_;
  std::string placeholder_;
  std::string composition_;
  double textSize_;
  Background background_;
  KeyboardType keyboard_;
  ReturnKey returnKey_;
  Autocorrect autocorrect_;
  SpellCheck spellCheck_;
  Editable editable_;
  int editingDepth_ = 0;

  Rect* box_ = nullptr;
  Container* clip_ = nullptr;
  Text* label_ = nullptr;
  Text* composing_ = nullptr;
  Rect* underline_ = nullptr;
  Rect* caret_ = nullptr;
};

}  // namespace engine
