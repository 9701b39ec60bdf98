#pragma once

#include <string>

#include "app/shell/app.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

namespace qinghe::screens {

// What the left end of a title bar holds: the side-menu button on the six top-level
// screens, nothing on the others (their own back button comes with their screen).
enum class TitleButton { Menu, None };

struct TitleBar {
  engine::Rect* bar = nullptr;
  engine::Text* title = nullptr;
  double height = 0;
};

// Height of a title bar: 7.5 % of the screen height.
double titleBarHeight(const engine::Stage& stage);

// Builds a screen's title bar into view: a bar in `mainColor` across the top, 7.5 % of the
// screen height, the left button, and title (size 18, white) just right of the button's
// tap area, centred on the bar.
TitleBar buildTitleBar(app::App& app, engine::Group& view, const std::string& title,
                       TitleButton left);

}  // namespace qinghe::screens
