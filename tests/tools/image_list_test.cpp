/*
 * Checks the parser of the image list: which fields it reads, which lines it refuses, and how it
 * behaves on input that is no list. Text goes in through parse_image_list, and the result carries
 * images and errors side by side, so a bad line is reported without an exception. Each test
 * therefore looks at both: good input must leave errors empty, and a refused line must add no
 * image.
 */
#include "tools/gen_images/image_list.h"

#include <gtest/gtest.h>

#include <string>

namespace qinghe::gen_images {
namespace {

TEST(ImageList, ParsesEntriesAndSkipsCommentsAndBlankLines) {
  const ImageList list = parse_image_list(
      "# a comment\n"
      "\n"
      "images/back.png  glyph  96 90  #FFFFFF  arrow_back\n"
      "   # an indented comment\n"
      "images/switch-select.png glyph_sheet 192 96 #8A8A8A,#6CA019 "
      "check_box_outline_blank,check_box\n"
      "images/noimg.jpg placeholder 480 360 #B0B0B0 image #E8E8E880\n");
  // front() is evaluated only when the assertion fails, which is when there is an error to show.
  ASSERT_TRUE(list.errors.empty()) << list.errors.front();
  ASSERT_EQ(list.images.size(), 3u);

  const ImageSpec& back = list.images[0];
  EXPECT_EQ(back.path, "images/back.png");
  EXPECT_EQ(back.kind, Kind::Glyph);
  EXPECT_EQ(back.format, Format::Png);
  EXPECT_EQ(back.width, 96);
  EXPECT_EQ(back.height, 90);
  // Six hex digits leave the alpha at 255; the placeholder's background below has eight, and its
  // last pair, 80, becomes the alpha.
  EXPECT_EQ(back.colours, (std::vector<Colour>{{255, 255, 255, 255}}));
  EXPECT_EQ(back.glyphs, (std::vector<std::string>{"arrow_back"}));
  EXPECT_FALSE(back.background);

  const ImageSpec& sheet = list.images[1];
  EXPECT_EQ(sheet.kind, Kind::GlyphSheet);
  // Commas split one field into frames: two glyphs and two colours, over a sheet of 192 pixels,
  // make two frames of 96.
  EXPECT_EQ(sheet.glyphs.size(), 2u);
  EXPECT_EQ(sheet.colours.size(), 2u);

  const ImageSpec& placeholder = list.images[2];
  // The format follows from the file extension, here .jpg.
  EXPECT_EQ(placeholder.format, Format::Jpeg);
  ASSERT_TRUE(placeholder.background);
  EXPECT_EQ(*placeholder.background, (Colour{0xE8, 0xE8, 0xE8, 0x80}));
}

TEST(ImageList, ReportsEachBadLineWithItsNumber) {
  struct Case {
    const char* line;
    const char* why;
  };
  // Each line breaks a single rule of an otherwise sound entry, so the one error expected comes
  // from that rule. For example, 97 pixels cannot be split evenly into the two frames a and b, and
  // three colours fit neither one for all nor one per frame.
  const Case cases[] = {
      {"images/a.png glyph 96 96 #FFFFFF", "too few fields"},
      {"images/a.png glyph 96 96 #FFFFFF home #000000 extra", "too many fields"},
      {"images/a.gif glyph 96 96 #FFFFFF home", "unknown extension"},
      {"/etc/a.png glyph 96 96 #FFFFFF home", "absolute path"},
      {"images/../../a.png glyph 96 96 #FFFFFF home", "path leaves the tree"},
      {"images//a.png glyph 96 96 #FFFFFF home", "empty path segment"},
      {"images/a.png sparkle 96 96 #FFFFFF home", "unknown kind"},
      {"images/a.png glyph 0 96 #FFFFFF home", "zero width"},
      {"images/a.png glyph 96 5000 #FFFFFF home", "too tall"},
      {"images/a.png glyph 96x 96 #FFFFFF home", "not a number"},
      {"images/a.png glyph 99999999999999 96 #FFFFFF home", "overflowing number"},
      {"images/a.png glyph 96 96 white home", "colour by name"},
      {"images/a.png glyph 96 96 #FFFFF home", "short colour"},
      {"images/a.png glyph 96 96 #GGGGGG home", "not hex"},
      {"images/a.png glyph 96 96 #FFFFFF -", "glyph kind without glyph"},
      {"images/a.png disc 96 96 #FFFFFF home", "disc with a glyph"},
      {"images/a.png glyph 96 96 #FFFFFF home,star", "several glyphs outside a sheet"},
      {"images/a.png glyph_sheet 97 96 #FFFFFF a,b", "frames do not divide the width"},
      {"images/a.png glyph_sheet 96 96 #FFFFFF,#000000,#111111 a,b", "colours per frame"},
      {"images/a.png glyph_sheet 96 96 #FFFFFF a,,b", "empty frame glyph"},
      {"images/a.png placeholder 96 96 #FFFFFF image", "placeholder without background"},
      {"images/a.png placeholder 96 96 #FFFFFF image #12", "bad background"},
  };
  for (const Case& c : cases) {
    const ImageList list = parse_image_list(std::string("# header\n") + c.line + "\n");
    EXPECT_TRUE(list.images.empty()) << c.why;
    ASSERT_EQ(list.errors.size(), 1u) << c.why;
    // Only the start of the message is fixed; its wording after the number is free to change.
    EXPECT_EQ(list.errors[0].rfind("line 2: ", 0), 0u) << c.why << ": " << list.errors[0];
  }
}

TEST(ImageList, RejectsAFileListedTwice) {
  const ImageList list = parse_image_list(
      "images/a.png glyph 96 96 #FFFFFF home\n"
      "images/a.png glyph 48 48 #000000 star\n");
  // The first entry stays and the second is the one refused.
  EXPECT_EQ(list.images.size(), 1u);
  ASSERT_EQ(list.errors.size(), 1u);
  EXPECT_NE(list.errors[0].find("listed twice"), std::string::npos);
}

TEST(ImageList, SurvivesBinaryGarbageAndMissingFiles) {
  // The length is given because the text begins with a NUL, at which a plain C string would end.
  // It covers the 21 characters written and the closing NUL.
  const std::string garbage("\x00\xFF #\n\r\t\x01images/ glyph", 22);
  const ImageList list = parse_image_list(garbage);
  EXPECT_TRUE(list.images.empty());
  EXPECT_FALSE(list.errors.empty());

  const ImageList missing = load_image_list("/nonexistent/dir/image_list.txt");
  EXPECT_TRUE(missing.images.empty());
  // A file that cannot be opened is one error in the list, not an exception.
  ASSERT_EQ(missing.errors.size(), 1u);
}

}  // namespace
}  // namespace qinghe::gen_images
