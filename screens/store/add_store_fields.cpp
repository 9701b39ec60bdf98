/*
 * Keeps a set of native text inputs lined up with the display objects they stand for. The table
 * kSpecs fixes each input's label, hint, keyboard and slide distance. add() builds one hidden
 * input over its slot and stores both under the field's enum index, and follow() later reads the
 * same index to move and show them. Input events from every field reach one listener, tagged with
 * the field they came from.
 */
#include "screens/store/add_store_fields.h"

#include <cmath>
#include <string>

#include "engine/display/stage.h"

namespace qinghe::screens {

namespace {

using engine::KeyboardType;

// Rows must stay in the order of the FormField enum, because formFieldSpec() uses the enum value
// as the row index.
constexpr std::array<FormFieldSpec, kFormFieldCount> kSpecs = {{
    {FormField::Street, "地址：", true, "中正路400號", KeyboardType::Default, 0,
     "add store street"},
    {FormField::Name, "店名：", true, "素食餐廳", KeyboardType::Default, 0, "add store name"},
    {FormField::Phone, "電話：", false, "07-7654321", KeyboardType::Number, 0, "add store phone"},
    {FormField::BankingHours, "營業時間：", false, "9:30-21:00", KeyboardType::Default, 100,
     "add store hours"},
    {FormField::Url, "網址：", false, "http://", KeyboardType::Url, 150, "add store url"},
    {FormField::Holiday, "公休日：", false, "隔週星期一", KeyboardType::Default, 200,
     "add store holiday"},
    {FormField::Directions, "說明：", false, "", KeyboardType::Default, 250,
     "add store directions"},
}};

// Half a point: closer than this counts as in place.
constexpr double kPlaceEps = 0.5;

}  // namespace

const std::array<FormFieldSpec, kFormFieldCount>& formFieldSpecs() {
  return kSpecs;
}

const FormFieldSpec& formFieldSpec(FormField field) {
  return kSpecs[static_cast<std::size_t>(field)];
}

FormFields::FormFields(engine::NativeUi& native, engine::Token owner,
                       const engine::DisplayObject& screen)
    : native_(native), owner_(std::move(owner)), screen_(screen) {}

engine::TextInput* FormFields::add(const FormFieldSpec& spec, const engine::DisplayObject& slot,
                                   double textSize) {
  const engine::Bounds b = slot.contentBounds();
  engine::TextInputOptions options;
  // The place is given by its centre: a slot from x 80 to 300 gives x 190 and width 220.
  options.place = {.x = (b.xMin + b.xMax) / 2,
                   .y = (b.yMin + b.yMax) / 2,
                   .width = b.xMax - b.xMin,
                   .height = b.yMax - b.yMin,
                   .owner = owner_,
                   .screen = &screen_};
  options.placeholder = std::string(spec.placeholder);
  options.textSize = textSize;
  options.background = engine::Background::Off;
  options.keyboard = spec.keyboard;
  options.returnKey = engine::ReturnKey::Done;
  options.autocorrect = engine::Autocorrect::Off;
  options.spellCheck = engine::SpellCheck::Off;
  options.visible = false;
  engine::TextInput* field = native_.addTextField(options);
  const FormField id = spec.field;
  // listener_ is read when an event arrives, so setListener() may be called after add(). The
  // lambda holds this, so the object must stay at its address while its fields live.
  field->setListener([this, id](const engine::TextInputEvent& e) {
    if (listener_) listener_(id, e);
  });
  fields_[index(id)] = field;
  slots_[index(id)] = &slot;
  return field;
}

void FormFields::follow(double visibleTop, bool shown) {
  for (std::size_t i = 0; i < kFormFieldCount; ++i) {
    engine::TextInput* field = fields_[i];
    if (field == nullptr || field->removed()) continue;
    const engine::Bounds b = slots_[i]->contentBounds();
    const double x = (b.xMin + b.xMax) / 2;
    const double y = (b.yMin + b.yMax) / 2;
    // Small differences are ignored, so a field already in place gets no native call.
    if (std::abs(field->x() - x) > kPlaceEps || std::abs(field->y() - y) > kPlaceEps)
      field->setPosition(x, y);
    // The top edge decides at both ends. With visibleTop 64, a slot at 63.6 still counts as inside
    // and one at 63.4 does not, while a slot partly below the bottom edge stays shown.
    const bool inside =
        b.yMin >= visibleTop - kPlaceEps && b.yMin < screen_.stage().contentHeight();
    if (field->visible() != (shown && inside)) field->setVisible(shown && inside);
  }
}

std::optional<FormField> FormFields::focused() const {
  for (std::size_t i = 0; i < kFormFieldCount; ++i) {
    // The null test keeps a field not yet added from matching when nothing has the focus.
    if (fields_[i] != nullptr && fields_[i] == native_.focus()) return static_cast<FormField>(i);
  }
  return std::nullopt;
}

}  // namespace qinghe::screens
