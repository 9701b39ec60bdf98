#include "screens/about/about.h"

#include <utility>

#include "app/shell/openers.h"
#include "app/shell/touch_listeners.h"
#include "app/state/texts.h"
#include "engine/display/image.h"
#include "engine/display/stage.h"
#include "engine/host/host.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

namespace {

const engine::Color kBlack{0, 0, 0, 1};
const engine::Color kGrey = engine::Color::hex(0x888888);
const engine::Color kRowFlash{0, 0, 0, 0.5};
constexpr double kIconGap = 20;
constexpr double kVersionGap = 20;
// Where the entries' texts end, right of the screen's centre.
constexpr double kTextEndPastCentre = 20;
constexpr double kEntryIconGap = 8;
constexpr double kCopyrightFromBottom = 40;
constexpr double kMailFromBottom = 20;

}  // namespace

std::string aboutVersionLine(const std::string& appName, const std::string& version) {
  return appName + version;
}

void AboutScene::create(const engine::SceneParams&) {
  addToBack();
  // The watcher hears of other panel moments too; only the end of one matters here.
  watchPanels([this](app::PanelMoment moment) {
    if (moment == app::PanelMoment::Ended) overlayEnded();
  });
  const double width = stage().contentWidth();
  const double height = stage().contentHeight();
  const double cx = width / 2;
  const TitleBar bar = buildTitleBar(app(), view(), app::texts::aboutTitle(), TitleButton::Menu);

  auto* icon = view().add<engine::Image>("Icon-xxxhdpi.png", kIconSize, kIconSize);
  icon->setName("about icon");
  // Positions are centres, hence the half icon. With a bar 50 high the icon's centre is at 50 + 20
  // + 35 = 105, and the version line's at 105 + 35 + 20 = 160.
  const double iconY = bar.height + kIconGap + kIconSize / 2;
  icon->setPosition(cx, iconY);

  version_ =
      view().add<engine::Text>(aboutVersionLine(myapp().appName, app().host().device().appVersion),
                               engine::TextStyle{.size = 18, .color = kBlack});
  version_->setName("about version");
  const double versionY = iconY + kIconSize / 2 + kVersionGap;
  version_->setPosition(cx, versionY);

  // Continuing that example, the first row is centred at 210. Each later call adds kRowHeight
  // before passing rowY on, giving 260, 310 and 360.
  double rowY = versionY + kRowHeight;
  addEntry(rowY, "給個好評", "images/star_g.png", [this] { openStorePage(); });
  addEntry(rowY += kRowHeight, "意見回饋", "images/pen_g.png", [this] { openStorePage(); });
  addEntry(rowY += kRowHeight, "分享朋友", "images/share_g.png", [this] { share(); });
  addEntry(rowY += kRowHeight, "服務條款", "images/forward_g.png",
           [this] { app::openTermServices(app()); });

  auto* copyright = view().add<engine::Text>(app().options().copyright,
                                             engine::TextStyle{.size = 14, .color = kGrey});
  copyright->setName("about copyright");
  copyright->setPosition(cx, height - kCopyrightFromBottom);

  const std::string address = app().options().feedbackEmail;
  const engine::Color link = myapp().mainColor1;
  mail_ = view().add<engine::Text>(address, engine::TextStyle{.size = 12, .color = link});
  mail_->setName("about mail");
  mail_->setPosition(cx, height - kMailFromBottom);
  // The address is captured by value, because the local string is gone by the time the link is
  // touched.
  mail_->setTouchListener(
      app::onRelease(mail_, [this, address] { app().host().urls().openURL("mailto:" + address); }));
  // Measured from the finished text, so the line fits an address of any length. It runs 1 above
  // the text's lower edge: a text 16 high centred at 548 is underlined at 555.
  const double underlineY = mail_->y() + mail_->height() / 2 - 1;
  view().add<engine::Line>(std::vector<engine::Point>{{cx - mail_->width() / 2, underlineY},
                                                      {cx + mail_->width() / 2, underlineY}},
                           link, 1);
}

void AboutScene::addEntry(double centreY, const std::string& text, const std::string& icon,
                          std::function<void()> action) {
  const double width = stage().contentWidth();
  // The button is as wide as the screen, so a press beside the text or the icon counts too.
  auto* row = view().add<engine::Button>(engine::ButtonOptions{
      .width = width, .height = kRowHeight, .flashColor = kRowFlash, .onPress = std::move(action)});
  row->setName(text);
  // The row is placed by its top left corner while the caller gives its centre: a centre of 210
  // puts the top at 185.
  row->setPosition(0, centreY - kRowHeight / 2);
  const double textEnd = width / 2 + kTextEndPastCentre;
  auto* label =
      row->add<engine::Text>(text, engine::TextStyle{.size = 18, .color = myapp().mainColor});
  // Anchored at its right end, so labels of different lengths all end at the same column, next to
  // their icons.
  label->setAnchor(1, 0.5);
  label->setPosition(textEnd, kRowHeight / 2);
  auto* image = row->add<engine::Image>(icon, kEntryIconSize, kEntryIconSize);
  // On a screen 320 wide the text ends at 160 + 20 = 180, and the icon's centre lies at 180 + 8 +
  // 15 = 203.
  image->setPosition(textEnd + kEntryIconGap + kEntryIconSize / 2, kRowHeight / 2);
  entries_.push_back(row);
}

void AboutScene::openStorePage() {
  // Serves both the rating and the feedback entry.
  app().host().urls().openURL(app().options().storePageUrl);
}

void AboutScene::share() {
  const std::string& page = app().options().storePageUrl;
  // The iOS share sheet takes the message and the link as one list; elsewhere the popup takes the
  // links apart from the message.
  if (app().host().device().platform == engine::Platform::IOS)
    app().native().showShareSheet({kShareMessage, page});
  else
    app().native().showSocialPopup("share", kShareMessage, {page});
}

void AboutScene::overlayEnded() {
  // The panel watcher may call after the scene is destroyed, and its view must not be used then.
  if (destroyed()) return;
  app::releaseFocusIn(touch(), view());
}

}  // namespace qinghe::screens
