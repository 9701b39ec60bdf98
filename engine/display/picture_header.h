#pragma once

#include <optional>
#include <string_view>

namespace engine {

// A picture file's kind and size as its header tells them.
struct PictureHeader {
  enum class Kind { Png, Jpeg };
  Kind kind = Kind::Png;
  int width = 0;
  int height = 0;
};

// Reads the size from the first bytes of a PNG or JPEG file (a JPEG's up to its first frame
// header, past the segments before it); nothing for any other, truncated or broken data, or a
// size of 0 or above 2^24. Never throws.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);

}  // namespace engine
