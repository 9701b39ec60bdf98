/*
 * Decodes UTF-8 one code point at a time. split() and length() both advance by sequenceLength()
 * and step over one byte when it returns 0, so their counts agree.
 */
#include "engine/native/utf8.h"

namespace engine::utf8 {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence that starts at s[i], or 0 when none does.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  // Smallest code point that needs n bytes; a lower result is an overlong form and is refused
  // below.
  unsigned min = 0;
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // Keeps the payload bits of the lead byte: for n = 3 the mask is 0xFF >> 4, or 0x0F.
  unsigned cp = b0 & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = sequenceLength(s, i);
    if (n == 0) {
      out.emplace_back(kReplacement);
      ++i;
    } else {
      out.emplace_back(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t length(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    const std::size_t n = sequenceLength(s, i);
    i += n == 0 ? 1 : n;
  }
  return count;
}

std::string sanitize(std::string_view s) {
  std::string out;
  // Only a first estimate, since one invalid byte grows into a three-byte replacement.
  out.reserve(s.size());
  for (const std::string& cp : split(s))
    out += cp;
  return out;
}

}  // namespace engine::utf8
