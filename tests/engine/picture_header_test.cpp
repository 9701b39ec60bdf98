/*
 * Feeds readPictureHeader real picture files, hand-built JPEG starts and damaged bytes, and checks
 * that it returns the right kind and size or nothing. The first test is a table of such inputs.
 * The second cuts valid data short at many lengths, where no answer is fine but a wrong size is
 * not.
 */
#include "engine/display/picture_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

// A file that cannot be opened gives an empty string, so a missing picture shows up as a missing
// header in the tests.
std::string fileBytes(const std::string& name) {
  std::ifstream in(std::string(QINGHE_SOURCE_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list)
    out += static_cast<char>(b);
  return out;
}

// A JPEG start: SOI, an APP1 segment of `appBytes` bytes, padding, then a progressive frame
// header of 640 x 480.
std::string jpegWithSegments(std::size_t appBytes) {
  std::string out = bytes({0xff, 0xd8, 0xff, 0xe1});
  // A JPEG segment's length counts its own two bytes: 60000 bytes of content give 60002, written
  // high byte first as 0xea 0x62. The field holds 16 bits, so appBytes may be at most 65533.
  const std::size_t length = appBytes + 2;
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xff);
  out.append(appBytes, 'x');
  // The first 0xff is the padding. In the frame header the height, 0x01e0, comes before the width,
  // 0x0280.
  out += bytes({0xff, 0xff, 0xc2, 0x00, 0x11, 0x08, 0x01, 0xe0, 0x02, 0x80, 0x03});
  return out;
}

TEST(PictureHeader, ReadsTheSizeOfPngAndJpegFiles) {
  struct Case {
    std::string name;
    std::string data;
    std::optional<PictureHeader> expected;
  };
  const std::string png = fileBytes("images/back.png");
  std::string zeroWide = png;
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width is at bytes
  // 16 to 19 and the type starts at byte 12.
  zeroWide.replace(16, 4, std::string(4, '\0'));
  std::string notIhdr = png;
  notIhdr[12] = 'X';
  const std::vector<Case> cases = {
      {"the app's PNG", png, PictureHeader{PictureHeader::Kind::Png, 96, 96}},
      {"the app's JPEG", fileBytes("images/account_background.jpg"),
       PictureHeader{PictureHeader::Kind::Jpeg, 800, 408}},
      {"a JPEG with a long segment before a progressive frame", jpegWithSegments(60000),
       PictureHeader{PictureHeader::Kind::Jpeg, 640, 480}},
      {"a PNG 0 pixels wide", zeroWide, std::nullopt},
      {"a PNG without its header chunk first", notIhdr, std::nullopt},
      {"a JPEG that reaches its data before a frame header",
       bytes({0xff, 0xd8, 0xff, 0xda, 0x00, 0x02, 0x00}), std::nullopt},
      {"a JPEG segment shorter than its length field", bytes({0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01}),
       std::nullopt},
      {"text", "GIF89a, or anything else", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = readPictureHeader(c.data);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->kind, c.expected->kind);
    EXPECT_EQ(got->width, c.expected->width);
    EXPECT_EQ(got->height, c.expected->height);
  }
}

TEST(PictureHeader, ACutFileGivesNothingOrItsTrueSize) {
  for (const std::string& whole :
       {fileBytes("images/back.png"), fileBytes("images/account_background.jpg"),
        jpegWithSegments(300)}) {
    const auto full = readPictureHeader(whole);
    ASSERT_TRUE(full);
    // The built JPEG is 317 bytes long, so it is tried at every shorter length; the cap of 700
    // keeps the loop short for the larger files.
    for (std::size_t n = 0; n < std::min<std::size_t>(whole.size(), 700); ++n) {
      const auto cut = readPictureHeader(std::string_view(whole).substr(0, n));
      if (!cut) continue;
      EXPECT_EQ(cut->width, full->width) << n;
      EXPECT_EQ(cut->height, full->height) << n;
    }
  }
}

}  // namespace
}  // namespace engine
