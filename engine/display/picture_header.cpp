/*
 * Tells PNG from JPEG by the leading bytes and takes the pixel size from the header without
 * decoding the image. PNG keeps its size at a fixed place, while a JPEG has to be walked segment
 * by segment until a frame header turns up.
 */
#include "engine/display/picture_header.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace engine {

namespace {

// Goes through unsigned char because a plain char may be signed, and 0xff would then never compare
// equal.
unsigned byteAt(std::string_view b, std::size_t i) {
  return static_cast<unsigned char>(b[i]);
}

std::uint32_t bigEndian32(std::string_view b, std::size_t i) {
  return (byteAt(b, i) << 24) | (byteAt(b, i + 1) << 16) | (byteAt(b, i + 2) << 8) |
         byteAt(b, i + 3);
}

std::optional<PictureHeader> jpegHeader(std::string_view b) {
  std::size_t at = 2;
  // Four bytes cover the marker and the segment length after it.
  while (at + 4 <= b.size()) {
    if (byteAt(b, at) != 0xff) return std::nullopt;
    const unsigned marker = byteAt(b, at + 1);
    // Extra 0xff bytes may pad a marker, so step one byte and look again.
    if (marker == 0xff) {
      ++at;
      continue;
    }
    // These markers stand alone, with no length to skip by.
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      at += 2;
      continue;
    }
    // Image end or scan data came before any frame header, so there is no size to report.
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;
    const std::size_t length = (byteAt(b, at + 2) << 8) | byteAt(b, at + 3);
    if (length < 2) return std::nullopt;
    // The three codes left out of this range are not frame headers.
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (at + 9 > b.size() || length < 7) return std::nullopt;
      const int height = static_cast<int>((byteAt(b, at + 5) << 8) | byteAt(b, at + 6));
      const int width = static_cast<int>((byteAt(b, at + 7) << 8) | byteAt(b, at + 8));
      if (width <= 0 || height <= 0) return std::nullopt;
      return PictureHeader{PictureHeader::Kind::Jpeg, width, height};
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 leads
    // to 20.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(std::string_view b) {
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() >= 24 && std::equal(kPng, kPng + 8, b.begin(), [](unsigned char p, char c) {
        return p == static_cast<unsigned char>(c);
      })) {
    if (b.substr(12, 4) != "IHDR") return std::nullopt;
    const std::uint32_t w = bigEndian32(b, 16);
    const std::uint32_t h = bigEndian32(b, 20);
    // The upper limit also keeps both casts to int in range.
    if (w == 0 || h == 0 || w > (1u << 24) || h > (1u << 24)) return std::nullopt;
    return PictureHeader{PictureHeader::Kind::Png, static_cast<int>(w), static_cast<int>(h)};
  }
  if (b.size() >= 4 && byteAt(b, 0) == 0xff && byteAt(b, 1) == 0xd8) return jpegHeader(b);
  return std::nullopt;
}

}  // namespace engine
