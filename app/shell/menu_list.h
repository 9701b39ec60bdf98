#pragma once

#include "engine/display/group.h"

namespace qinghe::app {

class App;

// `menulist`: the menu button at the left end of a top-level screen's title bar.
namespace menulist {

// Width of the button's tap area.
inline constexpr double kTapWidth = 55;
// The button sets `menuOpen` this long after a tap that opened the drawer.
inline constexpr engine::TimeMs kMenuOpenDelayMs = 300;

// Builds the button into parent and returns its group: the icon
// "images/public_left_button.png" (32 x 30) 10 units from the left edge, centred on
// barCentreY, and a transparent tap area kTapWidth wide from the top of the screen to the
// bar's foot (the bar lies just below the status bar). A tap flashes the area and, while
// `menuOpen` is false, shows the side menu `menu` as a modal overlay. The group is named
// "menu button"; its tap area "menu button tap".
engine::Group* create(App& app, engine::Group& parent, double barHeight, double barCentreY);

}  // namespace menulist
}  // namespace qinghe::app
