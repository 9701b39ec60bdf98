#include "engine/core/utf8.h"

#include <utf8.h>

#include <algorithm>
#include <array>

namespace engine::utf8 {

namespace {

constexpr std::size_t kMaxSize = 4;
constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";

// Whether `prefix` can be completed into one well-formed character, as utfcpp judges the
// prefix completed with the lowest or the highest continuation byte. Every lead byte
// allows its second byte a range that reaches 0x80 or 0xBF and later bytes the whole of
// 0x80..0xBF, so when any completion exists one of these two is one.
bool startsCharacter(std::string_view prefix) {
  for (const char fill : {'\x80', '\xBF'}) {
    std::array<char, kMaxSize> candidate{};
    std::copy(prefix.begin(), prefix.end(), candidate.begin());
    for (std::size_t size = prefix.size() + 1; size <= kMaxSize; ++size) {
      candidate[size - 1] = fill;
      if (::utf8::is_valid(candidate.begin(), candidate.begin() + size)) return true;
    }
  }
  return false;
}

// Size of the maximal subpart at the start of `rest`, where no well-formed character starts.
std::size_t subpartSize(std::string_view rest) {
  std::size_t size = 1;
  while (size + 1 < kMaxSize && size < rest.size() && startsCharacter(rest.substr(0, size + 1)))
    ++size;
  return size;
}

}  // namespace

Unit decode(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  const char* begin = rest.data();
  const char* end = begin + std::min(kMaxSize, rest.size());
  if (::utf8::find_invalid(begin, end) != begin) {
    const char* it = begin;
    const auto codePoint = static_cast<char32_t>(::utf8::unchecked::next(it));
    return {static_cast<std::size_t>(it - begin), codePoint, true};
  }
  return {subpartSize(rest), kReplacement, false};
}

std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < s.size();) {
    const Unit unit = decode(s, at);
    out.emplace_back(unit.valid ? s.substr(at, unit.size) : kReplacementText);
    at += unit.size;
  }
  return out;
}

std::size_t length(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < s.size(); ++count)
    at += decode(s, at).size;
  return count;
}

std::string sanitize(std::string_view s) {
  if (isValid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    const Unit unit = decode(s, at);
    out += unit.valid ? s.substr(at, unit.size) : kReplacementText;
    at += unit.size;
  }
  return out;
}

bool isValid(std::string_view s) {
  return ::utf8::is_valid(s.data(), s.data() + s.size());
}

}  // namespace engine::utf8
