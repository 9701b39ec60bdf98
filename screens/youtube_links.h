#pragma once

#include <string>
#include <string_view>

namespace qinghe::screens {

// The YouTube watch page of a video: the watch address with `v` set to the id, encoded as a
// query value. Every screen that opens or shares a video's page uses it.
std::string youtubeWatchPage(std::string_view videoId);

}  // namespace qinghe::screens
