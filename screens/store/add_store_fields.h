#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/display/display_object.h"
#include "engine/native/native_ui.h"
#include "engine/native/text_input.h"

namespace qinghe::screens {

// The text fields of the add-store form, top to bottom.
enum class FormField { Street, Name, Phone, BankingHours, Url, Holiday, Directions };
inline constexpr std::size_t kFormFieldCount = 7;

struct FormFieldSpec {
  FormField field;
  std::string_view label;
  // Required fields have red labels, the others grey.
  bool required;
  std::string_view placeholder;
  engine::KeyboardType keyboard;
  // How far the page slides up while the field is edited.
  double slide;
  // Names the field in tree dumps.
  std::string_view name;
};

// The seven rows, in order.
const std::array<FormFieldSpec, kFormFieldCount>& formFieldSpecs();
const FormFieldSpec& formFieldSpec(FormField field);

// The form's native one-line fields. Each lies over a slot, a display object of the form,
// and follow() keeps it there as the form scrolls or slides: a field is shown only while
// its slot's top lies below visibleTop, so none floats over the title bar. Fields belong
// to the screen (placed with its view) and go with it. Event thread only.
class FormFields {
 public:
  using Listener = std::function<void(FormField, const engine::TextInputEvent&)>;

  FormFields(engine::NativeUi& native, engine::Token owner, const engine::DisplayObject& screen);

  // Makes the field of spec over slot (which must outlive it), hidden until follow().
  engine::TextInput* add(const FormFieldSpec& spec, const engine::DisplayObject& slot,
                         double textSize);
  void setListener(Listener listener) { listener_ = std::move(listener); }

  // Moves every field over its slot; shown says whether the screen may show them now.
  void follow(double visibleTop, bool shown);

  engine::TextInput* field(FormField f) const { return fields_[index(f)]; }
  const engine::DisplayObject* slot(FormField f) const { return slots_[index(f)]; }
  // The field that has the keyboard focus, if it is one of these.
  std::optional<FormField> focused() const;

 private:
  static std::size_t index(FormField f) { return static_cast<std::size_t>(f); }

  engine::NativeUi& native_;
  engine::Token owner_;
  const engine::DisplayObject& screen_;
  std::array<engine::TextInput*, kFormFieldCount> fields_{};
  std::array<const engine::DisplayObject*, kFormFieldCount> slots_{};
  Listener listener_;
};

}  // namespace qinghe::screens
