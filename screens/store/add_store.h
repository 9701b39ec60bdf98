#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/screen.h"
#include "engine/display/group.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "engine/widgets/scroll_view.h"
#include "engine/widgets/switch.h"
#include "screens/store/add_store_fields.h"
#include "screens/store/add_store_form.h"
#include "services/envelopes.h"
#include "services/geocoding.h"
#include "services/result.h"

namespace qinghe::screens {

// `add_store`, the form that proposes a new store: the location button with its status
// line, the county and town choosers (the area chooser in form mode), seven text fields,
// one checkbox per restaurant type (the first checked) and the radio pairs "餐廳業者：" and
// "可刷卡：" (both "是"). The send button checks the required values, asks "確定新增？",
// looks the address up with the forward geocoding and posts the proposal; success says
// "新增成功" and goes to `index` 1500 ms later. A failed look-up, a failed request or a
// refusal keeps the form as it was and says why in a tip.
//
// The form scrolls under the title bar, which slides away once the form is scrolled and
// comes back at its top. Editing one of the lower fields slides the page up; the keyboard
// closing, the return key or a tap on the form slides it back. The native fields follow
// the form, are hidden while the screen hides or an overlay covers it, and go with it.
// Everything the user entered stays while the area chooser is open.
class AddStoreScene final : public app::Screen {
 public:
  static constexpr engine::TimeMs kLocateReadMs = 500;
  static constexpr engine::TimeMs kLocateBusyMs = 2000;
  static constexpr engine::TimeMs kTipMs = 3000;
  static constexpr engine::TimeMs kLeaveMs = 1500;
  static constexpr engine::TimeMs kBarHideMs = 150;
  static constexpr engine::TimeMs kBarShowMs = 50;
  static constexpr engine::TimeMs kSlideMs = 150;
  static constexpr engine::TimeMs kLoadingFadeMs = 200;
  // Checkbox columns and rows.
  static constexpr double kTypeColumn = 80;
  static constexpr double kTypeRow = 25;
  static constexpr double kTypeRightMargin = 60;
  static constexpr double kStatusTextSize = 11;
  // Entry of `title`.
  static constexpr std::size_t kTitle = 10;

  using Screen::Screen;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;

  // What the form holds now.
  AddStoreForm form() const;
  // The location button is busy: from a tap for kLocateBusyMs.
  bool locating() const { return locating_; }
  // A proposal is on its way (from "確定" to the answer), or has been accepted.
  bool sending() const { return sending_; }
  bool barHidden() const { return barHidden_; }

  // For tests.
  engine::TextInput* field(FormField f) const { return fields_->field(f); }
  engine::Button* locationButton() const { return locate_; }
  engine::Text* statusLine() const { return status_; }
  engine::Button* countyChooser() const { return countyChooser_; }
  engine::Button* townChooser() const { return townChooser_; }
  engine::Text* countyText() const { return countyText_; }
  engine::Text* townText() const { return townText_; }
  const std::vector<engine::Switch*>& typeBoxes() const { return typeBoxes_; }
  engine::Switch* ownerRadio(bool yes) const { return yes ? ownerYes_ : ownerNo_; }
  engine::Switch* cardRadio(bool yes) const { return yes ? cardYes_ : cardNo_; }
  engine::Button* sendButton() const { return send_; }
  engine::ScrollView* formView() const { return scroll_; }
  // The page's offset: negative while it is slid up for the keyboard.
  double pageOffset() const { return page_->y(); }
  const engine::Text* label(std::string_view text) const;

 private:
  // Layout (add_store.cpp).
  void buildTitleBar();
  double buildLocationRow(double top);
  double buildFieldRows(double top);
  double buildTypeRows(double top);
  double buildRadioRow(double top, const std::string& label, engine::Switch*& yes,
                       engine::Switch*& no);
  engine::Text* addLabel(const std::string& text, bool required, double centreY);
  engine::Button* addChooser(double x, double top, double width, const std::string& name,
                             engine::Text*& text);
  void follow();

  // Keyboard and fields (add_store.cpp).
  void onFieldEvent(FormField field, const engine::TextInputEvent& event);
  void slidePage(double offset);

  // The location button and the area chooser (add_store_locate.cpp).
  void onLocate();
  void readLocation();
  void setPlaceStatus();
  void setChosen(std::optional<std::string> county, std::optional<std::string> town);
  void openChooser();
  void takeChoice(const engine::SceneParams& params);

  // Sending (add_store_send.cpp).
  void onSend();
  void confirmed(AddStoreForm form);
  void located(const AddStoreForm& form, services::Result<services::Position> position);
  void answered(services::Result<services::WriteReply> reply);
  void leaveToIndex();
  void stopWithTip(const std::string& text);

  engine::Group* page_ = nullptr;
  engine::Group* bar_ = nullptr;
  double barHeight_ = 0;
  engine::ScrollView* scroll_ = nullptr;
  engine::Rect* background_ = nullptr;
  std::optional<FormFields> fields_;
  std::vector<engine::Text*> labels_;
  engine::Button* locate_ = nullptr;
  engine::Text* status_ = nullptr;
  engine::Button* countyChooser_ = nullptr;
  engine::Button* townChooser_ = nullptr;
  engine::Text* countyText_ = nullptr;
  engine::Text* townText_ = nullptr;
  std::vector<engine::Switch*> typeBoxes_;
  engine::Switch* ownerYes_ = nullptr;
  engine::Switch* ownerNo_ = nullptr;
  engine::Switch* cardYes_ = nullptr;
  engine::Switch* cardNo_ = nullptr;
  engine::Button* send_ = nullptr;
  std::optional<std::string> county_;
  std::optional<std::string> town_;
  engine::TweenId barTween_ = 0;
  engine::TweenId slideTween_ = 0;
  double slideTarget_ = 0;
  bool barHidden_ = false;
  bool locating_ = false;
  bool sending_ = false;
};

}  // namespace qinghe::screens
