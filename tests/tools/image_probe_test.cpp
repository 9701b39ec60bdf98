/*
 * Checks that format and size are read from the first bytes of an image, and that damaged input
 * gives no result. Two builders make just enough of a PNG or JPEG for the probe, with no pixel
 * data. The rejection cases start from these or from a few hand-written bytes and spoil one thing
 * each.
 */
#include "tools/gen_images/image_probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace qinghe::gen_images {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives 29 bytes: the signature, the chunk length 13 and the name IHDR, then both sizes with the
// high byte first, so 192 becomes 00 00 00 C0. The five bytes at the end complete the 13; no
// checksum follows.
Bytes png_header(std::uint32_t width, std::uint32_t height) {
  Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back((v >> shift) & 0xFF);
  }
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
  return bytes;
}

// SOI, an APP0 segment, then a baseline start-of-frame of the given size.
Bytes jpeg_header(int width, int height) {
  // The segment length 0x0010 counts its own two bytes but not the marker: 2 + 2 + 16 makes the 20
  // bytes here.
  Bytes bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // Height comes before width: 800 by 408 is written 01 98 03 20. The length 0x11 is 17, of which
  // the nine zeros added below are the last part.
  bytes.insert(bytes.end(),
               {0xFF, 0xC0, 0x00, 0x11, 8, static_cast<std::uint8_t>(height >> 8),
                static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(width >> 8),
                static_cast<std::uint8_t>(width & 0xFF), 3});
  bytes.insert(bytes.end(), 9, 0);  // component specs
  return bytes;
}

TEST(ImageProbe, ReadsPngSize) {
  const auto info = probe_image(png_header(192, 96));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, Format::Png);
  EXPECT_EQ(info->width, 192);
  EXPECT_EQ(info->height, 96);
}

TEST(ImageProbe, ReadsJpegSizeAfterOtherSegments) {
  const auto info = probe_image(jpeg_header(800, 408));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, Format::Jpeg);
  EXPECT_EQ(info->width, 800);
  EXPECT_EQ(info->height, 408);
}

TEST(ImageProbe, RejectsMalformedAndTruncatedInput) {
  Bytes png = png_header(10, 10);
  Bytes bad_chunk = png;
  bad_chunk[12] = 'X';
  Bytes jpeg = jpeg_header(10, 10);
  Bytes segment_past_end = jpeg;
  // The length becomes 0x00FF, 255, while the whole array holds 39 bytes.
  segment_past_end[5] = 0xFF;  // APP0 length runs beyond the data
  Bytes scan_first{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
  // A segment length includes its own two bytes, so anything below 2 is impossible and gives no
  // way forward.
  Bytes zero_length{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00};
  Bytes only_fill{0xFF, 0xD8, 0xFF, 0xFF, 0xFF};

  // The cuts fall at telling places: 20 bytes of PNG end after the width and before the height,
  // and 22 bytes of JPEG end just after the frame marker.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"png cut in the header", Bytes(png.begin(), png.begin() + 20)},
      {"png without IHDR", bad_chunk},
      {"png of zero width", png_header(0, 10)},
      {"jpeg cut before the frame", Bytes(jpeg.begin(), jpeg.begin() + 22)},
      {"jpeg segment past the end", segment_past_end},
      {"jpeg scan before any frame", scan_first},
      {"jpeg zero segment length", zero_length},
      {"jpeg only fill bytes", only_fill},
      {"jpeg of zero height", jpeg_header(10, 0)},
  };
  for (const auto& [why, bytes] : cases)
    EXPECT_FALSE(probe_image(bytes)) << why;
}

}  // namespace
}  // namespace qinghe::gen_images
