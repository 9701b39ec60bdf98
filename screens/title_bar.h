#pragma once

#include <functional>
#include <string>

#include "app/shell/app.h"
#include "app/shell/menu_list.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"

namespace qinghe::screens {

// What the left end of a title bar holds: the side-menu button on the six top-level
// screens, the back button ("images/back.png") on the others, or nothing.
enum class TitleButton { Menu, Back, None };

// Width of the tap area of the left button; the title starts there.
inline constexpr double kTitleButtonTapWidth = app::menulist::kTapWidth;
// Size of the icons of the title bar's buttons.
inline constexpr double kTitleIconSize = 24;

struct TitleBar {
  engine::Rect* bar = nullptr;
  engine::Text* title = nullptr;
  // The back button, when the bar has one.
  engine::Button* back = nullptr;
  double height = 0;
};

// Height of a title bar: 7.5 % of the screen height.
double titleBarHeight(const engine::Stage& stage);

// Builds a screen's title bar into view: a bar in `mainColor` across the top, 7.5 % of the
// screen height, the left button, and title (size 18, white) just right of the button's
// tap area, centred on the bar. onBack runs when the back button is pressed (TitleButton::Back).
TitleBar buildTitleBar(app::App& app, engine::Group& view, const std::string& title,
                       TitleButton left, std::function<void()> onBack = {});

// Adds a square button of the bar's height with icon centred in it to the bar's right end:
// slot 0 is the rightmost, slot 1 the one left of it, and so on. It flashes and runs onPress
// when pressed; `name` names it in tree dumps and flows.
engine::Button* addTitleBarButton(engine::Group& view, const TitleBar& bar, int slot,
                                  const std::string& icon, const std::string& name,
                                  std::function<void()> onPress);

}  // namespace qinghe::screens
