/*
 * Lays out the store form and moves it in answer to scrolling and the keyboard. create() stacks
 * the rows from top to bottom: the row builders take the y where they begin and return the y for
 * the next one, and the last result sets the background's height. From then on follow() runs from
 * a frame listener, hiding or showing the title bar and keeping the native fields over their
 * slots, while onFieldEvent() slides the page. The scroll view and the title bar both sit in
 * page_, so a slide moves them together. form() reads the values straight from the widgets.
 */
#include "screens/store/add_store.h"

#include <algorithm>
#include <utility>

#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/native/native_ui.h"
#include "engine/native/scene_link.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

constexpr double kMargin = 10;
constexpr double kGap = 10;
constexpr double kLocateHeight = 50;
constexpr double kLocateIconSize = 24;
constexpr double kLocateTextSize = 15;
constexpr double kChooserHeight = 32;
constexpr double kChooserTextSize = 14;
constexpr double kArrowSize = 16;
constexpr double kRowHeight = 40;
constexpr double kLabelSize = 14;
// Where the fields, the checkboxes and the radio buttons start.
constexpr double kInputLeft = 88;
constexpr double kFieldHeight = 28;
constexpr double kFieldTextSize = 14;
constexpr double kBoxSize = 18;
constexpr double kBoxLabelSize = 13;
constexpr double kRadioRow = 32;
constexpr double kRadioColumn = 80;
constexpr double kBottomSpace = 24;
// Scrolled further than this, the title bar slides away.
constexpr double kBarHideScroll = 1;
// Space kept above a field the page slides up to.
constexpr double kSlideClearance = 4;

constexpr const char* kLocateText = "點擊帶入現在地址";
// An entry of typeList with this text gets no checkbox in buildTypeRows().
constexpr const char* kAllTypes = "所有分類";
constexpr const char* kRadioSheet = "images/radio-select.png";

const engine::Color kWhite{1, 1, 1, 1};
const engine::Color kGreyLabel{0, 0, 0, 0.55};
const engine::Color kLineGrey{0, 0, 0, 0.25};
const engine::Color kChooserStroke{0, 0, 0, 0.3};

// Makes the whole row of a switch tappable, the gap between box and label included.
void padHitArea(engine::Switch& s, double height) {
  // The rect has alpha 0, so it is set to HitTest::Always. It is centred on the box: with an 18
  // high box and a height of 25 it runs from -3.5 to 21.5, so the areas of neighbouring checkbox
  // rows meet without overlapping.
  auto* area = s.add<engine::Rect>(s.width(), height, engine::Color{1, 1, 1, 0});
  area->setAnchor(0, 0.5);
  area->setPosition(0, s.box().height() / 2);
  area->setHitTest(engine::HitTest::Always);
  area->toBack();
}

}  // namespace

void AddStoreScene::create(const engine::SceneParams&) {
  addToBack();
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  // Set before anything is laid out, since the first row starts below the bar and follow() uses
  // the height to slide the bar out.
  barHeight_ = titleBarHeight(stage());
  // White behind the page where it slides up for the keyboard.
  auto* backdrop = view().add<engine::Rect>(width, height, kWhite);
  backdrop->setAnchor(0, 0);
  // The backdrop belongs to view(), not to page_, so it stays in place when the page slides up. It
  // needs its own listener for taps on the strip that the page uncovers.
  backdrop->setTouchListener(
      engine::pressListener(*backdrop, {.onPress = [this] { app().native().clearFocus(); }}));
  page_ = view().add<engine::Group>();
  page_->setName("add store page");

  engine::ScrollViewOptions options;
  options.width = width;
  options.height = height;
  options.scrollBar = engine::ScrollBar::Hidden;
  scroll_ = page_->add<engine::ScrollView>(tweens(), options);
  scroll_->setName("add store form");

  // A tap anywhere on the form closes the keyboard.
  background_ = scroll_->content().add<engine::Rect>(width, height, kWhite);
  // Added before the rows so that it lies beneath them and gets only the taps they leave. Its
  // height is provisional until the rows are laid out.
  background_->setAnchor(0, 0);
  background_->setName("add store background");
  background_->setTouchListener(engine::pressListener(
      *background_, {.scrollView = scroll_, .onPress = [this] { app().native().clearFocus(); }}));

  // The fields follow the scene: hidden while it hides or an overlay covers it, removed with it.
  engine::linkScene(app().native(), *this);
  // fields_ is empty until here, and field(), form() and follow() use it unchecked, so none of
  // them may be called before create().
  fields_.emplace(app().native(), token(), view());
  fields_->setListener(
      [this](FormField field, const engine::TextInputEvent& e) { onFieldEvent(field, e); });

  double y = buildLocationRow(barHeight_ + kGap);
  y = buildFieldRows(y);
  y = buildTypeRows(y);
  y = buildRadioRow(y, "餐廳業者：", ownerYes_, ownerNo_);
  y = buildRadioRow(y, "可刷卡：", cardYes_, cardNo_);
  // At least the screen's height, so that a tap below a short form still closes the keyboard.
  background_->setHeight(std::max(height, y + kBottomSpace));
  // Built after the scroll view so that the bar lies above it in page_ and the form scrolls
  // underneath.
  buildTitleBar();
  setPlaceStatus();

  loop().addFrameListener([this](engine::TimeMs) { follow(); }, token(), "add store follow",
                          [] { return false; });
}

void AddStoreScene::buildTitleBar() {
  bar_ = page_->add<engine::Group>();
  bar_->setName("add store title bar");
  // The screens:: prefix is needed: inside this member function the plain name finds
  // AddStoreScene::buildTitleBar, which hides the free function.
  const TitleBar bar = screens::buildTitleBar(app(), *bar_, app::texts::addStoreTitle(),
                                              TitleButton::Back, [this] { app().backPrePage(); });
  send_ =
      addTitleBarButton(*bar_, bar, 0, "images/send_w.png", "add store send", [this] { onSend(); });
}

double AddStoreScene::buildLocationRow(double top) {
  const double width = stage().contentWidth() - 2 * kMargin;
  engine::Group& content = scroll_->content();
  locate_ = content.add<engine::Button>(engine::ButtonOptions{
      .width = width, .height = kLocateHeight, .scrollView = scroll_, .onPress = [this] {
        onLocate();
      }});
  locate_->setName("add store locate");
  locate_->setPosition(kMargin, top);
  auto* face = locate_->add<engine::Rect>(width, kLocateHeight, myapp().mainColor);
  face->setAnchor(0, 0);
  face->setCornerRadius(4);
  // The face was added after the button's own touch area and would cover it, so the area is
  // brought forward again.
  locate_->area().toFront();
  auto* icon =
      locate_->add<engine::Image>("images/mylocation_w.png", kLocateIconSize, kLocateIconSize);
  icon->setPosition(kMargin + kLocateIconSize / 2, kLocateHeight / 2);
  // The icon spans 10 to 34, so the texts start at 44, one margin further right.
  const double textLeft = 2 * kMargin + kLocateIconSize;
  auto* text = locate_->add<engine::Text>(
      kLocateText, engine::TextStyle{.size = kLocateTextSize, .color = kWhite});
  text->setAnchor(0, 0.5);
  text->setPosition(textLeft, kLocateHeight * 0.33);
  status_ = locate_->add<engine::Text>(
      "", engine::TextStyle{.size = kStatusTextSize, .color = kWhite.withAlpha(0.9)});
  status_->setAnchor(0, 0.5);
  status_->setPosition(textLeft, kLocateHeight * 0.72);
  status_->setName("add store place");

  const double chooserTop = top + kLocateHeight + kGap;
  // Two choosers and one gap fill the row: on a 320 wide stage width is 300, so each is 145 wide,
  // at x 10 and x 165.
  const double chooserWidth = (width - kGap) / 2;
  countyChooser_ = addChooser(kMargin, chooserTop, chooserWidth, "add store county", countyText_);
  townChooser_ = addChooser(kMargin + chooserWidth + kGap, chooserTop, chooserWidth,
                            "add store town", townText_);
  // Follows both addChooser() calls because they fill countyText_ and townText_. The form starts
  // with no area chosen.
  setChosen(std::nullopt, std::nullopt);
  return chooserTop + kChooserHeight + kGap / 2;
}

// Hands back the button and, through the reference, stores its text object in the caller's member
// pointer. Both choosers open the same area chooser.
engine::Button* AddStoreScene::addChooser(double x, double top, double width,
                                          const std::string& name, engine::Text*& text) {
  auto* button = scroll_->content().add<engine::Button>(engine::ButtonOptions{
      .width = width, .height = kChooserHeight, .scrollView = scroll_, .onPress = [this] {
        openChooser();
      }});
  button->setName(name);
  button->setPosition(x, top);
  auto* face = button->add<engine::Rect>(width, kChooserHeight, kWhite);
  face->setAnchor(0, 0);
  face->setStroke(kChooserStroke, 1);
  face->setCornerRadius(3);
  button->area().toFront();
  text = button->add<engine::Text>("", engine::TextStyle{.size = kChooserTextSize});
  text->setAnchor(0, 0.5);
  text->setPosition(kMargin, kChooserHeight / 2);
  auto* arrow = button->add<engine::Image>("images/arrow_gray_h.png", kArrowSize, kArrowSize);
  arrow->setPosition(width - kArrowSize / 2 - 4, kChooserHeight / 2);
  return button;
}

// Required labels take mainColor3, the others grey. The label is also kept in labels_, where
// label() finds it by its exact text.
engine::Text* AddStoreScene::addLabel(const std::string& text, bool required, double centreY) {
  auto* label = scroll_->content().add<engine::Text>(
      text,
      engine::TextStyle{.size = kLabelSize, .color = required ? myapp().mainColor3 : kGreyLabel});
  label->setAnchor(0, 0.5);
  label->setPosition(kMargin, centreY);
  labels_.push_back(label);
  return label;
}

// Gives each spec a row of kRowHeight with everything centred on mid. The slot is a transparent
// rect inside the scrolled content, so it moves with the form and marks where the native field has
// to be.
double AddStoreScene::buildFieldRows(double top) {
  const double slotWidth = stage().contentWidth() - kMargin - kInputLeft;
  for (const FormFieldSpec& spec : formFieldSpecs()) {
    const double mid = top + kRowHeight / 2;
    addLabel(std::string(spec.label), spec.required, mid);
    // The slot the native field lies over, with the field's underline.
    auto* slot =
        scroll_->content().add<engine::Rect>(slotWidth, kFieldHeight, engine::Color{1, 1, 1, 0});
    slot->setAnchor(0, 0.5);
    slot->setPosition(kInputLeft, mid);
    slot->setName(std::string(spec.name) + " slot");
    auto* underline = scroll_->content().add<engine::Rect>(slotWidth, 1, kLineGrey);
    underline->setAnchor(0, 0);
    underline->setPosition(kInputLeft, mid + kFieldHeight / 2);
    fields_->add(spec, *slot, kFieldTextSize);
    top += kRowHeight;
  }
  return top;
}

// Places the checkboxes in columns and wraps by x. y is the top of a box, 3.5 below the top of its
// 25 high row; the return value takes that off again, so a single row gives top + 30.
double AddStoreScene::buildTypeRows(double top) {
  const double firstRow = top + kTypeRow / 2;
  addLabel("餐廳類型：", true, firstRow);
  const double right = stage().contentWidth() - kTypeRightMargin;
  double x = kInputLeft;
  double y = top + (kTypeRow - kBoxSize) / 2;
  bool first = true;
  for (const std::string& type : myapp().typeList) {
    // Skips the first entry by its address, not its text, so a later entry with equal text keeps
    // its box. This works only while type is a reference into typeList; a copy would never match.
    if (&type == &myapp().typeList.front() || type == kAllTypes) continue;
    // Tested before a box is placed, so a full last row adds no empty one. On a 320 wide stage
    // right is 260: boxes go at 88, 168 and 248, and the next x, 328, wraps.
    if (x > right) {
      x = kInputLeft;
      y += kTypeRow;
    }
    engine::SwitchOptions options;
    options.style = engine::SwitchStyle::Checkbox;
    // Only the first box that is really created starts checked, not the first entry of typeList,
    // which is skipped.
    options.initial = first ? engine::SwitchState::On : engine::SwitchState::Off;
    options.size = kBoxSize;
    options.label = type;
    options.labelStyle = engine::TextStyle{.size = kBoxLabelSize};
    options.labelGap = 3;
    options.scrollView = scroll_;
    options.onPress = [this](engine::Switch&) { app().native().clearFocus(); };
    auto* box = scroll_->content().add<engine::Switch>(options);
    box->setName("add store type " + type);
    box->setPosition(x, y);
    padHitArea(*box, kTypeRow);
    typeBoxes_.push_back(box);
    first = false;
    x += kTypeColumn;
  }
  // Without checkboxes the label keeps its row.
  return y - (kTypeRow - kBoxSize) / 2 + kTypeRow + kGap / 2;
}

double AddStoreScene::buildRadioRow(double top, const std::string& label, engine::Switch*& yes,
                                    engine::Switch*& no) {
  const double mid = top + kRadioRow / 2;
  addLabel(label, false, mid);
  // Each pair in a group of its own: turning one on turns the other off.
  auto* pair = scroll_->content().add<engine::Group>();
  pair->setName("add store " + label);
  // Captures by reference, which is fine because make is called only within this function. The
  // radio handlers capture just this, as they outlive the call.
  auto make = [&](const std::string& text, double x, bool on) {
    engine::SwitchOptions options;
    options.style = engine::SwitchStyle::Radio;
    options.initial = on ? engine::SwitchState::On : engine::SwitchState::Off;
    options.sheet = kRadioSheet;
    options.size = kBoxSize;
    options.label = text;
    options.labelStyle = engine::TextStyle{.size = kLabelSize};
    options.scrollView = scroll_;
    options.onPress = [this](engine::Switch&) { app().native().clearFocus(); };
    auto* radio = pair->add<engine::Switch>(options);
    radio->setPosition(x, mid - kBoxSize / 2);
    padHitArea(*radio, kRadioRow);
    return radio;
  };
  yes = make(app::texts::yes(), kInputLeft, true);
  no = make(app::texts::no(), kInputLeft + kRadioColumn, false);
  return top + kRadioRow;
}

void AddStoreScene::show(engine::Phase phase, const engine::SceneParams& params) {
  // Acts in the Will phase only, so a choice carried in params is taken over once per showing.
  if (phase != engine::Phase::Will) return;
  app().closeAd();
  takeChoice(params);
}

// Returns a copy of the current values, so later edits don't reach a form already handed out.
// Texts are passed on as typed, county and town may be unset, and types may be empty when every
// box is unchecked.
AddStoreForm AddStoreScene::form() const {
  AddStoreForm f;
  f.county = county_;
  f.town = town_;
  f.street = field(FormField::Street)->text();
  f.name = field(FormField::Name)->text();
  f.phone = field(FormField::Phone)->text();
  f.bankingHours = field(FormField::BankingHours)->text();
  f.url = field(FormField::Url)->text();
  f.holiday = field(FormField::Holiday)->text();
  f.directions = field(FormField::Directions)->text();
  for (const engine::Switch* box : typeBoxes_) {
    if (box->isOn()) f.types.push_back(box->label());
  }
  f.owner = ownerYes_->isOn() ? services::Owner::Yes : services::Owner::No;
  f.iscard = cardYes_->isOn() ? services::CardsTaken::Yes : services::CardsTaken::No;
  return f;
}

// Compares the whole shown text, the closing "：" included, and returns the first match, or null
// when there is none.
const engine::Text* AddStoreScene::label(std::string_view text) const {
  for (const engine::Text* l : labels_) {
    if (l->text() == text) return l;
  }
  return nullptr;
}

void AddStoreScene::follow() {
  const double scrolled = scroll_->scrollY();
  // Hiding needs more than 1 of scroll and showing needs 0 or less. In between the bar keeps its
  // state, so tiny movements at the top don't make it flicker.
  if (!barHidden_ && scrolled > kBarHideScroll) {
    barHidden_ = true;
    // Both directions share barTween_; the running one is cancelled first, or two tweens would
    // pull the bar's Y at once.
    tweens().cancel(barTween_);
    barTween_ = tween(bar_, {{engine::Prop::Y, -barHeight_}},
                      {.duration = kBarHideMs, .label = "add store bar hide"});
  } else if (barHidden_ && scrolled <= 0) {
    barHidden_ = false;
    tweens().cancel(barTween_);
    barTween_ = tween(bar_, {{engine::Prop::Y, 0.0}},
                      {.duration = kBarShowMs, .label = "add store bar show"});
  }
  // Nothing floats over the bar while any of it is on screen.
  const double barBottom = bar_->localToContent(0, barHeight_).y;
  // barBottom includes both the bar's own tween and the page's slide. A 50 high bar that is half
  // hidden gives 25; with the page slid up by 120 as well it would be -95, which becomes 0, the
  // top of the screen.
  fields_->follow(std::max(0.0, barBottom), visibility() == engine::SceneVisibility::Shown);
}

void AddStoreScene::onFieldEvent(FormField field, const engine::TextInputEvent& event) {
  switch (event.phase) {
    case engine::EditPhase::Began: {
      // A slide of 0 or less marks a field that needs no room made for it, so the page is left
      // alone.
      const double slide = formFieldSpec(field).slide;
      if (slide <= 0) break;
      // Never so far that the field itself leaves the top of the screen.
      const double slotTop = fields_->slot(field)->contentBounds().yMin - page_->y();
      // slotTop is the slot's place with the page at rest, so a slide in progress doesn't distort
      // it. With a slide of 150 and slotTop 100 the page moves by -96, leaving the slot at 4. The
      // inner max keeps the upper bound from falling below 0, which std::clamp requires.
      slidePage(-std::clamp(slide, 0.0, std::max(0.0, slotTop - kSlideClearance)));
      break;
    }
    case engine::EditPhase::Submitted:
      // Only gives up the focus; the page returns when the Ended event arrives.
      app().native().clearFocus();
      break;
    case engine::EditPhase::Ended:
      slidePage(0);
      break;
    case engine::EditPhase::Editing:
      break;
  }
}

void AddStoreScene::slidePage(double offset) {
  // Compares with the target, not with page_->y(), which lies somewhere in between while a tween
  // runs. Asking again for the same offset therefore doesn't restart the slide, and Ended does
  // nothing if the page never moved.
  if (offset == slideTarget_) return;
  slideTarget_ = offset;
  tweens().cancel(slideTween_);
  slideTween_ = tween(page_, {{engine::Prop::Y, offset}},
                      {.duration = kSlideMs, .label = "add store page slide"});
}

}  // namespace qinghe::screens
