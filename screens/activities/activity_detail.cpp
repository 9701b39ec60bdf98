/*
 * Puts one activity's record on a modal panel in two stages. create() reads the record from the
 * overlay's parameters, lays down the dim layer and slides in an empty panel; when that tween
 * completes, drawContents() adds the texts and buttons, so close_, call_, map_, link_ and mapText_
 * are null until then. The panel's own coordinates start at its centre, the text body's at its
 * top-left corner. The shared showOverlay flag is raised in create() and released in destroy(),
 * which depends on what hide() noted about the back key.
 */
#include "screens/activities/activity_detail.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/shell/openers.h"
#include "app/state/split.h"
#include "app/state/text_code.h"
#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "screens/stores/map_link.h"

namespace qinghe::screens {

namespace {

const engine::Color kDim{0, 0, 0, 0.4};
const engine::Color kPanel = engine::Color::hex(0xF6F0E2);
const engine::Color kFoot = engine::Color::hex(0x3A3A3A);
const engine::Color kText{0, 0, 0, 0.85};
const engine::Color kWhite{1, 1, 1, 1};
constexpr double kCorner = 8;
constexpr double kPad = 10;
constexpr double kCloseArea = 32;
constexpr double kCloseIcon = 20;
constexpr double kFootIcon = 20;
constexpr double kNameTop = 30;

// Font numbers count from 1: number 2 needs at least two loaded fonts. With fewer, the style keeps
// its default font instead of asking for one that is not there.
engine::TextStyle style(const app::Myapp& myapp, std::size_t font, double size, engine::Color color,
                        double wrapWidth = 0, engine::TextAlign align = engine::TextAlign::Center) {
  engine::TextStyle s{.size = size, .color = color, .align = align, .wrapWidth = wrapWidth};
  if (myapp.font.size() >= font) s.font = myapp.font(font);
  return s;
}

// Adds text with its top at y: centred on the body when centred, else from x.
engine::Text* addLine(engine::Group& body, const std::string& text, engine::TextStyle s, double x,
                      double y, bool centred) {
  auto* t = body.add<engine::Text>(text, std::move(s));
  t->setAnchor(centred ? 0.5 : 0, 0);
  t->setPosition(x, y);
  return t;
}

}  // namespace

// Each date is judged by itself. "2015-08" and "2015-08-31" give the date line "2015-08 - 08/31"
// and no year line, because the first has two parts and stands whole; a malformed end date alone
// leaves the year line in place.
ActivityDates activityDates(std::string_view startdate, std::string_view enddate) {
  const std::vector<std::string> start = app::split(startdate, '-');
  const std::vector<std::string> end = app::split(enddate, '-');
  const auto monthDay = [](const std::vector<std::string>& parts, std::string_view whole) {
    return parts.size() == 3 ? parts[1] + "/" + parts[2] : std::string(whole);
  };
  ActivityDates dates;
  if (start.size() == 3) dates.yearLine = start[0] + "/";
  dates.dateLine = monthDay(start, startdate) + " - " + monthDay(end, enddate);
  return dates;
}

// The record travels as its raw JSON and is parsed again in create(). A raw value that is not an
// object is replaced by an empty one, so "data" is an object in either case.
engine::OverlayOptions ActivityDetailScene::overlayOptions(const services::Activity& activity) {
  engine::SceneParams params = engine::SceneParams::object();
  params["data"] = activity.raw.is_object() ? activity.raw : services::json::Json::object();
  return {engine::Modality::Modal, engine::Effect::Fade, kFadeMs, std::move(params)};
}

void showActivityDetail(app::App& app, const services::Activity& activity) {
  app.scenes().showOverlay("activityDetail", ActivityDetailScene::overlayOptions(activity));
}

void ActivityDetailScene::create(const engine::SceneParams& params) {
  myapp().showOverlay = true;
  if (const auto* data = params.is_object() && params.contains("data") ? &params["data"] : nullptr;
      data != nullptr && data->is_object())
    activity_ = services::parseActivity(*data);

  const double w = stage().contentWidth();
  const double h = stage().contentHeight();
  panelWidth_ = w - kSideMargin;
  panelHeight_ = h / kHeightDivisor;

  // Every tap on the layer is taken and does nothing: the panel stays open.
  dim_ = view().add<engine::Rect>(w, h, kDim);
  dim_->setAnchor(0, 0);
  dim_->setName("activity dim layer");
  dim_->setTouchListener([](engine::TouchEvent&) { return true; });

  panel_ = view().add<engine::Group>();
  panel_->setName("activity panel");
  // The group is placed by its centre, so at minus half its height the panel's lower edge just
  // touches the top of the screen and nothing of it shows yet.
  panel_->setPosition(w / 2, -panelHeight_ / 2);
  auto* face = panel_->add<engine::Rect>(panelWidth_, panelHeight_, kPanel);
  face->setCornerRadius(kCorner);
  face->setTouchListener([](engine::TouchEvent&) { return true; });

  engine::TweenOptions enter;
  enter.duration = kEnterMs;
  enter.easing = engine::Easing::OutBack;
  enter.label = "activity panel in";
  // Until this runs there is no close button, so while the panel slides in the back key is what
  // can close it.
  enter.onComplete = [this] { drawContents(); };
  tween(panel_, {{engine::Prop::Y, h / 2}}, enter);
}

void ActivityDetailScene::drawContents() {
  const double left = -panelWidth_ / 2;
  const double top = -panelHeight_ / 2;
  // addFootButton() works out the same sixth for itself; change both together, or the texts and
  // the buttons overlap or leave a gap.
  const double footHeight = panelHeight_ / 6;

  // The texts never run over the buttons along the foot.
  auto* body = panel_->add<engine::Container>(panelWidth_, panelHeight_ - footHeight);
  body->setAnchor(0, 0);
  body->setPosition(left, top);
  body->setName("activity body");
  drawTexts(*body, kNameTop);

  close_ =
      panel_->add<engine::Button>(engine::ButtonOptions{.width = kCloseArea,
                                                        .height = kCloseArea,
                                                        .flashColor = engine::Color{0, 0, 0, 0.1},
                                                        .onPress = [this] { close(); }});
  close_->setName("activity close");
  // -left is the panel's right edge. The button is placed by its top-left corner, so its width is
  // taken off: 120 - 32 = 88 on a 240 wide panel.
  close_->setPosition(-left - kCloseArea, top);
  close_->add<engine::Image>("images/cancel_b.png", kCloseIcon, kCloseIcon)
      ->setPosition(kCloseArea / 2, kCloseArea / 2);

  const std::string phone = activity_.phone.empty() ? app::texts::notFilledIn() : activity_.phone;
  // The two halves meet at x = 0. The call button's negative left is also how addFootFace() knows
  // which outer corner to keep round.
  call_ = addFootButton(left, panelWidth_ / 2, "images/phone_w.png", phone, "activity call",
                        [this] { confirmCall(); });
  map_ = addFootButton(0, panelWidth_ / 2, "images/dir_w.png",
                       app::textCode::subString(activity_.address, kMapAddressLimit),
                       "activity map", [this] { openMapApp(); });
  // Relies on addFootButton() naming its text "label".
  mapText_ = dynamic_cast<engine::Text*>(map_->find("label"));
}

// Stacks the lines downwards: y is the top of the next line and grows by the measured height of
// the one just added, so a name or address that wraps pushes everything below it down.
double ActivityDetailScene::drawTexts(engine::Group& body, double top) {
  const app::Myapp& state = myapp();
  const double centre = panelWidth_ / 2;
  const double wrap = panelWidth_ - 2 * kPad;
  const ActivityDates dates = activityDates(activity_.startdate, activity_.enddate);

  double y = top;
  auto* name = addLine(body, activity_.name, style(state, 1, 22, kText, wrap), centre, y, true);
  name->setName("activity name");
  y += name->height() + 6;
  auto* year =
      addLine(body, dates.yearLine,
              style(state, 2, 14, state.mainColor, 0, engine::TextAlign::Left), kPad, y, false);
  year->setName("activity year");
  y += year->height();
  auto* date = addLine(body, dates.dateLine, style(state, 2, 18, state.mainColor), centre, y, true);
  date->setName("activity dates");
  y += date->height() + 2;
  auto* time =
      addLine(body, activity_.datatime, style(state, 2, 12, state.mainColor3), centre, y, true);
  time->setName("activity time");
  y += time->height() + 8;
  auto* place = addLine(body, activity_.address, style(state, 2, 16, kText, wrap), centre, y, true);
  place->setName("activity address");
  y += place->height() + 8;

  const std::string& label = app::texts::activityWebsite();
  auto* caption =
      addLine(body, label, style(state, 2, 12, kText, 0, engine::TextAlign::Left), kPad, y, false);
  // The link starts where the caption's text ends and wraps in what remains before the right
  // padding: with a 240 wide panel and a 60 wide caption it starts at 70 and gets 160.
  const double linkLeft = kPad + caption->textWidth();
  link_ = addLine(
      body, activity_.url,
      style(state, 2, 12, state.mainColor1, panelWidth_ - kPad - linkLeft, engine::TextAlign::Left),
      linkLeft, y, false);
  link_->setName("activity link");
  link_->setTouchListener(engine::pressListener(*link_, {.onPress = [this] {
    if (!activity_.url.empty()) app::openWebPage(app(), activity_.url);
  }}));
  return y + std::max(caption->height(), link_->height());
}

// The button's dark face follows the panel's rounded corner at its outer side; a hairline
// keeps the two buttons apart.
void ActivityDetailScene::addFootFace(double left, double width, double height, double top) {
  const bool first = left < 0;
  // The right face starts half a unit late and is that much narrower, so its outer edge stays
  // flush and a thin line of the panel's colour shows between the two.
  const double inset = first ? 0 : 0.5;
  auto* rounded = panel_->add<engine::Rect>(width - inset, height, kFoot);
  rounded->setAnchor(0, 0);
  rounded->setPosition(left + inset, top);
  rounded->setCornerRadius(kCorner);
  // Squares the three corners that are not the panel's.
  auto* upper = panel_->add<engine::Rect>(width - inset, height / 2, kFoot);
  upper->setAnchor(0, 0);
  upper->setPosition(left + inset, top);
  // Full-height strip along the side facing the other button: for halves 120 wide it covers -8 to
  // 0 on the left and 0.5 to 8.5 on the right. Together with the upper half it leaves just the
  // outer bottom corner round.
  auto* inner = panel_->add<engine::Rect>(kCorner, height, kFoot);
  inner->setAnchor(0, 0);
  inner->setPosition(first ? left + width - kCorner : left + inset, top);
}

engine::Button* ActivityDetailScene::addFootButton(double left, double width,
                                                   const std::string& icon,
                                                   const std::string& label,
                                                   const std::string& name,
                                                   std::function<void()> onPress) {
  const double height = panelHeight_ / 6;
  const double top = panelHeight_ / 2 - height;
  addFootFace(left, width, height, top);
  auto* button = panel_->add<engine::Button>(
      engine::ButtonOptions{.width = width, .height = height, .onPress = std::move(onPress)});
  button->setName(name);
  button->setPosition(left, top);
  button->add<engine::Image>(icon, kFootIcon, kFootIcon)->setPosition(width / 2, height * 0.36);
  auto* text = button->add<engine::Text>(label, style(myapp(), 2, 12, kWhite));
  text->setPosition(width / 2, height * 0.76);
  text->setName("label");
  return button;
}

void ActivityDetailScene::close() {
  manager().hideOverlay(*this, {engine::Effect::Fade, kFadeMs});
}

void ActivityDetailScene::confirmCall() {
  // Without a number there is nothing to call.
  if (activity_.phone.empty()) return;
  const std::string& yes = app::texts::yes();
  const std::string& no = app::texts::no();
  app().native().showAlert(
      "提示", "撥打" + activity_.phone + "?", {yes, no},
      [this](const engine::AlertResult& result) {
        // Buttons are numbered from 1 in the order given, so 1 is yes. Dismissing the alert or
        // choosing no does nothing.
        if (!result.cancelled() && result.index == 1)
          app().host().urls().openURL("tel:" + activity_.phone);
      },
      token());
}

// Hands over the whole address, not the shortened one on the button's label.
void ActivityDetailScene::openMapApp() {
  openMap(app().host().urls(), app().host().device().platform, activity_.address,
          settings::kAppleMapsUrl);
}

// Noted while the overlay is about to hide, because destroy() needs it later to decide who clears
// showOverlay.
void ActivityDetailScene::hide(engine::Phase phase) {
  if (phase == engine::Phase::Will) closedByBackKey_ = app().backKeyClosingOverlay();
}

// Closed by the back key, it leaves `showOverlay` to the key's 250 ms reset, as the other
// closable overlays do, so a second press in that window does nothing.
void ActivityDetailScene::destroy() {
  if (!closedByBackKey_) myapp().showOverlay = false;
}

}  // namespace qinghe::screens
