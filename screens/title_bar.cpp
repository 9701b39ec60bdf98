/*
 * Draws the bar across the top of a screen and the buttons on it. buildTitleBar adds the coloured
 * rectangle first, so that the left button and title lie over it, and returns pointers to the
 * parts it made together with the height. addTitleBarButton sizes and places its button from that
 * height, so the bar has to be built before it is called.
 */
#include "screens/title_bar.h"

#include <utility>

#include "app/shell/menu_list.h"
#include "engine/display/image.h"

namespace qinghe::screens {

namespace {
constexpr double kHeightShare = 0.075;
constexpr double kTitleSize = 18;
}  // namespace

double titleBarHeight(const engine::Stage& stage) {
  return stage.contentHeight() * kHeightShare;
}

TitleBar buildTitleBar(app::App& app, engine::Group& view, const std::string& title,
                       TitleButton left, std::function<void()> onBack) {
  const engine::Stage& stage = view.stage();
  TitleBar out;
  out.height = titleBarHeight(stage);
  out.bar = view.add<engine::Rect>(stage.contentWidth(), out.height, app.myapp().mainColor);
  out.bar->setAnchor(0, 0);
  out.bar->setName("title bar");
  if (left == TitleButton::Menu) app::menulist::create(app, view, out.height, out.height / 2);
  if (left == TitleButton::Back) {
    out.back = view.add<engine::Button>(engine::ButtonOptions{
        .width = kTitleButtonTapWidth, .height = out.height, .onPress = std::move(onBack)});
    out.back->setName("back");
    auto* icon = out.back->add<engine::Image>("images/back.png", kTitleIconSize, kTitleIconSize);
    icon->setPosition(kTitleButtonTapWidth / 2, out.height / 2);
  }

  out.title = view.add<engine::Text>(
      title, engine::TextStyle{.size = kTitleSize, .color = engine::Color{1, 1, 1, 1}});
  out.title->setAnchor(0, 0.5);
  // The title starts at this x for TitleButton::None as well, so titles line up whether or not a
  // button fills the space.
  out.title->setPosition(kTitleButtonTapWidth, out.height / 2);
  out.title->setName("title");
  return out;
}

engine::Button* addTitleBarButton(engine::Group& view, const TitleBar& bar, int slot,
                                  const std::string& icon, const std::string& name,
                                  std::function<void()> onPress) {
  auto* button = view.add<engine::Button>(engine::ButtonOptions{
      .width = bar.height, .height = bar.height, .onPress = std::move(onPress)});
  button->setName(name);
  // Each button is as wide as the bar is high, so neighbours touch without overlapping: with a
  // width of 320 and a bar of 36, slot 0 starts at 284 and slot 1 at 248.
  button->setPosition(view.stage().contentWidth() - bar.height * (slot + 1), 0);
  auto* image = button->add<engine::Image>(icon, kTitleIconSize, kTitleIconSize);
  image->setPosition(bar.height / 2, bar.height / 2);
  return button;
}

}  // namespace qinghe::screens
