#pragma once

#include <cstddef>

#include "engine/display/group.h"
#include "engine/widgets/scroll_view.h"
#include "services/envelopes.h"

namespace qinghe::app {
class App;
}

namespace qinghe::screens {

// Where the tile of the record at position n (from 1, over the whole list) lies, for a
// screen of the given size: two columns 10 units apart about the centre line, rows from
// the top of the scroll content, so the rows of a later page continue below the others.
struct ActivityTileGeometry {
  // Space above the first row and between rows.
  static constexpr double kTop = 10;
  static constexpr double kRowGap = 10;
  // Half the space between the columns.
  static constexpr double kCentreGap = 5;
  // The name's box is this much narrower than the picture.
  static constexpr double kNameInset = 50;

  double screenWidth = 320;
  double screenHeight = 480;

  double tileWidth() const { return screenWidth / 2 - 15; }
  double tileHeight() const { return screenHeight / 4; }
  // The caption strip across the bottom quarter of the picture.
  double stripHeight() const { return tileHeight() / 4; }
  // Odd positions end kCentreGap left of the centre line, even ones start kCentreGap right.
  double left(std::size_t n) const {
    return n % 2 == 1 ? screenWidth / 2 - kCentreGap - tileWidth() : screenWidth / 2 + kCentreGap;
  }
  double top(std::size_t n) const {
    return kTop + static_cast<double>((n - 1) / 2) * (tileHeight() + kRowGap);
  }
};

// `activityModel`: builds the activity tiles of a list into a scroll view. Keeps no state
// between calls; the downloads of one call end with the group it returns.
//
// build() makes the tiles of list.result from position drawn + 1 to the end, each placed by
// its position in the whole list, and returns them as one group inside scroll's content;
// earlier tiles are not touched. An empty result shows "查無資料" in the middle of the
// scroll view instead and returns null; a later page without records adds nothing.
//
// A tile shows the picture "v" + `image` from the temporary directory, fading in, when the
// file is there; otherwise the placeholder "images/noimg.jpg" at once, and the picture is
// downloaded (one download per such tile). A completed download of the batch puts the
// picture, fading in, into every tile of the batch whose record has that `image`; a failed
// one shows the network-failure alert and leaves the placeholder. A picture that does not
// decode leaves the placeholder too.
//
// A released tap on the picture opens the viewer `bull_img` for the tile's own record; the
// info button at the right end of the caption strip opens the `activityDetail` panel. A
// touch that moves past engine::kDragSlop is handed to the scroll view and opens nothing.
class ActivityModel {
 public:
  static constexpr const char* kTileName = "activityTile";
  // Inside a tile: the group holding the picture shown now, the name and the info button.
  static constexpr const char* kPictureName = "picture";
  static constexpr const char* kCaptionName = "name";
  static constexpr const char* kInfoName = "info";
  static constexpr const char* kPlaceholder = "images/noimg.jpg";
  static constexpr engine::TimeMs kFadeInMs = 300;

  static engine::Group* build(app::App& app, std::size_t drawn, const services::ActivityList& list,
                              engine::ScrollView& scroll);
};

}  // namespace qinghe::screens
