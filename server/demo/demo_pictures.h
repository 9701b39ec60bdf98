// Generated pictures: activity pictures and video thumbnails for the demo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qinghe::server::demo {

// A baseline JPEG of width x height pixels: a two-colour gradient chosen by seed, the title
// centred (shrunk to fit the width) and the subtitle under it. Throws std::runtime_error when
// the picture cannot be drawn or encoded.
std::string renderJpeg(int width, int height, std::string_view title, std::string_view subtitle,
                       std::uint32_t seed);

}  // namespace qinghe::server::demo
