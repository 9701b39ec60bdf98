/*
 * Finds the format and pixel size of an image from its header bytes without decoding it, and loads
 * whole files into memory. The PNG check reads fixed offsets; the JPEG check walks the segments
 * until it meets a frame header. Every read is preceded by a length check, so short input gives an
 * empty optional.
 */
#include "tools/gen_images/image_probe.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

namespace qinghe::gen_images {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Does no bounds check, so callers must make sure at + count lies within bytes. The bytes 0x01,
// 0x2C give 300.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value = (value << 8) | bytes[at + i];
  return value;
}

std::optional<ImageInfo> probe_png(std::span<const std::uint8_t> bytes) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (bytes.size() < 24) return std::nullopt;
  if (!std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin())) return std::nullopt;
  if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') {
    return std::nullopt;
  }
  const std::uint32_t width = big_endian(bytes, 16, 4);
  const std::uint32_t height = big_endian(bytes, 20, 4);
  // The upper limit is the largest size PNG allows and also keeps the casts to int from
  // overflowing.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  return ImageInfo{Format::Png, static_cast<int>(width), static_cast<int>(height)};
}

bool is_start_of_frame(std::uint8_t marker) {
  // The range 0xC0 to 0xCF holds the frame headers except for three: C4 defines Huffman tables, C8
  // is reserved and CC sets arithmetic coding.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageInfo> probe_jpeg(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
    return std::nullopt;
  }
  std::size_t at = 2;
  while (at < bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    while (at < bytes.size() && bytes[at] == 0xFF)
      ++at;  // fill bytes
    if (at >= bytes.size()) return std::nullopt;
    const std::uint8_t marker = bytes[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length field
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::size_t length = big_endian(bytes, at, 2);
    // The length counts its own two bytes, so it is at least 2, and adding it to at lands on the
    // next marker.
    if (length < 2 || at + length > bytes.size()) return std::nullopt;
    if (is_start_of_frame(marker)) {
      // Two length bytes, one of precision, two of height and two of width make 7; height comes
      // before width.
      if (length < 7) return std::nullopt;
      const int height = static_cast<int>(big_endian(bytes, at + 3, 2));
      const int width = static_cast<int>(big_endian(bytes, at + 5, 2));
      if (width == 0 || height == 0) return std::nullopt;
      return ImageInfo{Format::Jpeg, width, height};
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageInfo> probe_image(std::span<const std::uint8_t> bytes) {
  if (auto png = probe_png(bytes)) return png;
  return probe_jpeg(bytes);
}

std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace qinghe::gen_images
