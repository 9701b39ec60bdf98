#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/gen_images/image_list.h"

namespace qinghe::gen_images {

struct ImageInfo {
  Format format = Format::Png;
  int width = 0;
  int height = 0;
};

// Reads the format (by magic bytes) and the pixel size of a PNG or JPEG file's bytes.
// Returns nothing for anything else, including truncated or malformed headers.
std::optional<ImageInfo> probe_image(std::span<const std::uint8_t> bytes);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::string& path);

}  // namespace qinghe::gen_images
