/*
 * Appends the encoded id after a literal `?v=`, so the configured address must carry no query of
 * its own.
 */
#include "screens/youtube_links.h"

#include "app/state/text_code.h"
#include "qinghe/settings.h"

namespace qinghe::screens {

std::string youtubeWatchPage(std::string_view videoId) {
  return std::string(settings::kYoutubeWatchUrl) + "?v=" + app::textCode::encodeQueryValue(videoId);
}

}  // namespace qinghe::screens
