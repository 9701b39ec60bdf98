/*
 * Turns the text of an image list into checked ImageSpec entries plus a list of error messages.
 * The text is split into lines, each line into words, and the words go through one validation pass
 * that fills a fresh spec and stops at the first fault. A line yields either an image or one
 * numbered error, and parsing goes on after a bad line, so a single run reports every faulty line.
 * Drawing code can therefore rely on the size, colour and glyph rules enforced here.
 */
#include "tools/gen_images/image_list.h"

#include <array>
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace qinghe::gen_images {
namespace {

constexpr int kMaxSide = 4096;

// Names accepted in the second column, matched exactly and with case. A new Kind needs a row here
// and a larger array size, and a place in draws_glyph if it takes a glyph.
constexpr std::array<std::pair<std::string_view, Kind>, 10> kKinds{{
    {"glyph", Kind::Glyph},
    {"glyph_sheet", Kind::GlyphSheet},
    {"glyph_disc", Kind::GlyphDisc},
    {"button", Kind::Button},
    {"disc", Kind::Disc},
    {"spinner", Kind::Spinner},
    {"card", Kind::Card},
    {"landscape", Kind::Landscape},
    {"placeholder", Kind::Placeholder},
    {"app_icon", Kind::AppIcon},
}};

// Keeps empty parts, so callers can reject them: "a,,b" gives "a", "", "b", and an empty text
// gives one empty part. The result is never empty.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    // On the last part end is npos, and substr cuts the oversized count down to what remains.
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::optional<int> parse_side(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first non-digit, so the end check is what turns down "64px".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kMaxSide) return std::nullopt;
  return value;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A safe relative path: no leading '/', no empty, '.' or '..' segment, no backslash.
bool is_safe_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) {
    return false;
  }
  // Only whole segments count: "a/../b", "a//b" and "a/" fail, while "a..b" passes.
  for (const std::string& segment : split(path, '/')) {
    if (segment.empty() || segment == "." || segment == "..") return false;
  }
  return true;
}

bool draws_glyph(Kind kind) {
  return kind == Kind::Glyph || kind == Kind::GlyphSheet || kind == Kind::GlyphDisc ||
         kind == Kind::Placeholder;
}

// Returns an error message, or an empty string when the line is a valid entry.
std::string parse_entry(const std::vector<std::string>& fields, ImageSpec& spec) {
  if (fields.size() < 6 || fields.size() > 7) {
    return "expected: path kind width height colours glyph [background]";
  }
  // The spec is filled as checks proceed, so after an error it is half set and must be dropped.
  // Colours are appended, so it must also start out fresh.
  spec.path = fields[0];
  if (!is_safe_relative_path(spec.path)) return "path must be relative, without '..': " + spec.path;
  if (ends_with(spec.path, ".png")) {
    spec.format = Format::Png;
  } else if (ends_with(spec.path, ".jpg")) {
    spec.format = Format::Jpeg;
  } else {
    return "path must end in .png or .jpg: " + spec.path;
  }
  std::optional<Kind> kind = kind_from_name(fields[1]);
  if (!kind) return "unknown kind: " + fields[1];
  spec.kind = *kind;
  std::optional<int> width = parse_side(fields[2]);
  std::optional<int> height = parse_side(fields[3]);
  if (!width || !height) return "width and height must be whole numbers from 1 to 4096";
  spec.width = *width;
  spec.height = *height;
  for (const std::string& text : split(fields[4], ',')) {
    std::optional<Colour> colour = parse_colour(text);
    if (!colour) return "bad colour: " + text;
    spec.colours.push_back(*colour);
  }
  // A lone "-" fills the column for kinds without a glyph, since words are counted by position.
  if (fields[5] != "-") spec.glyphs = split(fields[5], ',');
  for (const std::string& glyph : spec.glyphs) {
    if (glyph.empty()) return "empty glyph name";
  }
  // These two checks come before the sheet rules because the modulo below needs at least one
  // frame.
  if (draws_glyph(spec.kind) && spec.glyphs.empty()) return "this kind needs a glyph";
  if (!draws_glyph(spec.kind) && !spec.glyphs.empty()) return "this kind draws no glyph";
  if (spec.kind == Kind::GlyphSheet) {
    const std::size_t frames = spec.glyphs.size();
    if (spec.colours.size() != frames && spec.colours.size() != 1) {
      return "a sheet needs one colour, or one per frame";
    }
    // Frames share the width evenly: three glyphs fit a width of 96 as 32 each, but 100 leaves 1
    // over and is refused.
    if (spec.width % static_cast<int>(frames) != 0) return "sheet width must divide by frames";
  } else {
    if (spec.glyphs.size() > 1) return "only a glyph_sheet has several glyphs";
    if (spec.colours.size() != 1) return "only a glyph_sheet has several colours";
  }
  if (fields.size() == 7) {
    spec.background = parse_colour(fields[6]);
    if (!spec.background) return "bad background colour: " + fields[6];
  }
  if (spec.kind == Kind::Placeholder && !spec.background) return "a placeholder needs a background";
  return {};
}

}  // namespace

std::optional<Kind> kind_from_name(std::string_view name) {
  for (const auto& [kind_name, kind] : kKinds) {
    if (kind_name == name) return kind;
  }
  return std::nullopt;
}

std::optional<Colour> parse_colour(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return std::nullopt;
  std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
  // Reads two hex digits per channel. "#1A2B3C" runs for i = 0 to 2 and gives 26, 43, 60, with
  // alpha left at 255; nine characters add a fourth round for alpha.
  for (std::size_t i = 0; 1 + 2 * i < text.size(); ++i) {
    const char* begin = text.data() + 1 + 2 * i;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(begin, begin + 2, value, 16);
    if (ec != std::errc() || end != begin + 2) return std::nullopt;
    channels[i] = static_cast<std::uint8_t>(value);
  }
  return Colour{channels[0], channels[1], channels[2], channels[3]};
}

ImageList parse_image_list(std::string_view text) {
  ImageList list;
  std::set<std::string> seen;
  int line_number = 0;
  for (const std::string& raw_line : split(text, '\n')) {
    // Counted before blank and comment lines are skipped, so the numbers in messages match the
    // file.
    ++line_number;
    // A line whose first word starts with '#' is a comment; colours start with '#' too, so
    // comments never follow an entry on its line.
    std::istringstream words(raw_line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;)
      fields.push_back(word);
    if (fields.empty() || fields.front().front() == '#') continue;
    ImageSpec spec;
    std::string error = parse_entry(fields, spec);
    // The path is recorded only if the entry is valid, so a bad line does not block a later
    // correct one. Of two valid entries the first stays and the second is the error.
    if (error.empty() && !seen.insert(spec.path).second) error = "listed twice: " + spec.path;
    if (!error.empty()) {
      list.errors.push_back("line " + std::to_string(line_number) + ": " + error);
      continue;
    }
    list.images.push_back(std::move(spec));
  }
  return list;
}

ImageList load_image_list(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return ImageList{{}, {"cannot read " + file}};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_image_list(text.str());
}

}  // namespace qinghe::gen_images
