// Generated pictures: activity pictures and video thumbnails for the demo.
#pragma once

#include <cstdint>
#include <string>

namespace qinghe::server::demo {

// A baseline JPEG of width x height pixels (1 to 4096 each): a gradient, leaves and a bowl,
// with colours and leaf positions chosen by seed. Holds no text, so it needs no fonts.
// Throws std::runtime_error when the picture cannot be drawn or encoded.
std::string renderJpeg(int width, int height, std::uint32_t seed);

}  // namespace qinghe::server::demo
