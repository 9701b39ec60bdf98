#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "app/shell/app.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/scroll_view.h"
#include "services/envelopes.h"
#include "services/records.h"
#include "services/result.h"

namespace qinghe::screens {

// How long a thumbnail takes to fade in over its placeholder.
inline constexpr engine::TimeMs kThumbnailFadeMs = 200;
// The picture shown while a thumbnail is missing.
inline constexpr const char* kNoVideoImage = "images/noVideo.png";

// What showThumbnail reports back.
struct ThumbnailCallbacks {
  // The picture is shown in layer (fading in when it was downloaded); the badge and any
  // touch handling go into layer, which fades in with it.
  std::function<void(engine::Group& layer, engine::Image& picture)> onPicture;
  // The download failed; the placeholder stays.
  std::function<void(const services::Failure& failure)> onFailed;
};

// The thumbnail rule of every video screen, into slot at (0, 0), width x height. The file
// "v" + videoId in the temporary directory is shown at once, fading in. Without it the
// placeholder kNoVideoImage takes its place while the picture is downloaded into that file
// (never twice at a time, BackendApi::image); the picture then replaces the placeholder,
// fading in. The download is bound to slot: once slot has gone, nothing is reported.
void showThumbnail(app::AppScene& scene, engine::Group& slot, const std::string& videoId,
                   double width, double height, ThumbnailCallbacks callbacks = {});

// Where the video rows lie, for a screen of the given width and `videoItemHeight`.
struct VideoRowGeometry {
  static constexpr double kTop = 10;
  static constexpr double kGap = 12;
  static constexpr double kThumbnailLeft = 15;
  static constexpr double kTitleLimit = 35;

  double width = 320;
  double rowHeight = 80;

  double thumbnailWidth() const { return rowHeight * 1.5; }
  // Left edge of the title and the presenter.
  double textLeft() const { return kThumbnailLeft + thumbnailWidth() + 8; }
  // The title wraps within this width.
  double textWidth() const { return width - thumbnailWidth() - 30; }
  // Top of row `position` (from 1, over the whole list).
  double rowTop(std::size_t position) const {
    return kTop + static_cast<double>(position - 1) * (rowHeight + kGap);
  }
};

// A duration badge: a black box with a thin outline holding text (white, fontSize) at
// its middle, padding wider than the text, its lower-right corner at (right, bottom) in
// parent. Returns the box.
engine::Rect* addDurationBadge(engine::Group& parent, const std::string& text, double fontSize,
                               double boxHeight, engine::Color outline, double right,
                               double bottom);

// The video rows of a video list (the category lists and the search results). Keeps no
// state between calls.
//
// build() draws the records of list.result from position drawn + 1 to the end into scroll's
// content, each row placed by its position in the whole list; rows drawn before are not
// touched. Each row: the thumbnail (showThumbnail) at the left with its duration badge
// once a picture shows, the title cut by subString to 35 (12, black) and under it the
// presenter (12, grey). A touch released on a row opens `video_detail` for its record
// (openVideoDetail); one that moves past engine::kDragSlop is handed to scroll and opens
// nothing. Rows are named kRowName. Returns the group of the new rows, or null when there
// are none.
class VideoRow {
 public:
  static constexpr const char* kRowName = "videoRow";

  static engine::Group* build(app::AppScene& scene, std::size_t drawn,
                              const services::VideoList& list, engine::ScrollView& scroll);
};

}  // namespace qinghe::screens
