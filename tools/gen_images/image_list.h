#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::gen_images {

// How an asset is drawn; see the header comment of image_list.txt.
enum class Kind {
  Glyph,
  GlyphSheet,
  GlyphDisc,
  Button,
  Disc,
  Spinner,
  Card,
  Landscape,
  Placeholder,
  AppIcon
};

enum class Format { Png, Jpeg };

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Colour&) const = default;
};

// One asset file, as listed in image_list.txt.
struct ImageSpec {
  std::string path;  // relative to the repository root
  Kind kind = Kind::Glyph;
  Format format = Format::Png;
  int width = 0;
  int height = 0;
  std::vector<Colour> colours;      // at least one; one per frame for sheets
  std::vector<std::string> glyphs;  // ligature names; one per frame for sheets
  std::optional<Colour> background;
};

struct ImageList {
  std::vector<ImageSpec> images;
  std::vector<std::string> errors;  // "line N: message"; the list is unusable when not empty
};

// Parses the text of an image list. Never throws on bad input: each bad line adds an error.
ImageList parse_image_list(std::string_view text);

// Reads and parses a list file; a missing or unreadable file yields one error.
ImageList load_image_list(const std::string& file);

std::optional<Kind> kind_from_name(std::string_view name);
std::optional<Colour> parse_colour(std::string_view text);

}  // namespace qinghe::gen_images
