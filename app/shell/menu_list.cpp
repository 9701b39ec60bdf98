/*
 * Builds the title bar's menu button from an icon and a separate tap area, whose press shows the
 * `menu` overlay and, after a delay, marks the drawer as open in the app state.
 */
#include "app/shell/menu_list.h"

#include "app/shell/app.h"
#include "engine/display/image.h"
#include "engine/widgets/button.h"

namespace qinghe::app::menulist {

namespace {
constexpr double kIconWidth = 32;
constexpr double kIconHeight = 30;
constexpr double kIconLeft = 10;
constexpr double kFlashAlpha = 0.1;
}  // namespace

engine::Group* create(App& app, engine::Group& parent, double barHeight, double barCentreY) {
  auto* group = parent.add<engine::Group>();
  group->setName("menu button");

  auto* icon = group->add<engine::Image>("images/public_left_button.png", kIconWidth, kIconHeight);
  icon->setAnchor(0, 0.5);
  icon->setPosition(kIconLeft, barCentreY);

  // The area starts at y 0, so its height is the distance down to the bar's foot: a bar 44 high
  // centred on y 42 gives 42 + 22 = 64.
  const double areaHeight = barCentreY + barHeight / 2;
  auto* tap = group->add<engine::Button>(engine::ButtonOptions{
      .width = kTapWidth,
      .height = areaHeight,
      .flashColor = engine::Color{1, 1, 1, kFlashAlpha},
      .onPress = [&app] {
        // The flag is set late, so for the first 300 ms after a tap it does not yet tell that the
        // drawer is coming.
        if (app.myapp().menuOpen) return;
        app.scenes().showOverlay("menu", {engine::Modality::Modal, engine::Effect::Fade, 0,
                                          engine::SceneParams::object()});
        // Only while the drawer is still up: a drawer closed within the delay must not
        // leave the flag set with nothing to clear it.
        app.host().loop().after(
            kMenuOpenDelayMs,
            [&app] {
              if (app.scenes().overlayName() == "menu") app.myapp().menuOpen = true;
            },
            app.token(), "menuOpen set");
      }});
  tap->setName("menu button tap");
  tap->setPosition(0, 0);
  return group;
}

}  // namespace qinghe::app::menulist
