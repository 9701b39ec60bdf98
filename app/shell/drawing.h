#pragma once

#include <string>

#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"

namespace qinghe::app {

// The small drawing steps the screens build their views from. Each adds to parent and
// returns what it added.

// A w x h rect filled with fill, its top-left corner at (x, y).
engine::Rect* addRect(engine::Group& parent, double x, double y, double w, double h,
                      engine::Color fill);
// text in style, its top-left corner at (x, y).
engine::Text* addText(engine::Group& parent, const std::string& text, engine::TextStyle style,
                      double x, double y);
// text of size and color, centred on (x, y).
engine::Text* addCentredText(engine::Group& parent, const std::string& text, double size,
                             engine::Color color, double x, double y);

}  // namespace qinghe::app
