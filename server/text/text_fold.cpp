#include "server/text/text_fold.h"

#include <utf8.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace qinghe::server {
namespace {

constexpr std::size_t kMaxSize = 4;

// Variant pairs: the first code point is written as the second.
constexpr std::pair<char32_t, char32_t> kVariants[] = {
    {U'臺', U'台'}, {U'颱', U'台'}, {U'裏', U'裡'}, {U'峯', U'峰'}, {U'着', U'著'},
    {U'綫', U'線'}, {U'爲', U'為'}, {U'衆', U'眾'}, {U'祕', U'秘'}, {U'眞', U'真'},
    {U'啓', U'啟'}, {U'温', U'溫'}, {U'鷄', U'雞'}, {U'舘', U'館'}, {U'麪', U'麵'},
    {U'麺', U'麵'}, {U'僞', U'偽'}, {U'羣', U'群'}, {U'蔴', U'麻'}, {U'菴', U'庵'},
    {U'隻', U'只'}, {U'檯', U'台'}, {U'鍊', U'煉'}, {U'粧', U'妝'}, {U'綉', U'繡'},
};

char32_t foldOne(char32_t cp) {
  if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + 0x21;
  if (cp == 0x3000) cp = U' ';
  if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
  for (const auto& [from, to] : kVariants) {
    if (cp == from) return to;
  }
  return cp;
}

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
      if (utf8::is_valid(candidate.begin(), candidate.begin() + size)) return true;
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

Utf8Unit decodeUtf8(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  const char* begin = rest.data();
  const char* end = begin + std::min(kMaxSize, rest.size());
  if (utf8::find_invalid(begin, end) != begin) {
    const char* it = begin;
    const auto codePoint = static_cast<char32_t>(utf8::unchecked::next(it));
    return {static_cast<std::size_t>(it - begin), codePoint, true};
  }
  return {subpartSize(rest), U'\uFFFD', false};
}

std::string foldForSearch(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Unit unit = decodeUtf8(text, at);
    if (unit.valid) {
      utf8::append(foldOne(unit.codePoint), std::back_inserter(out));
    } else {
      out += text.substr(at, unit.size);
    }
    at += unit.size;
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  return utf8::is_valid(text.data(), text.data() + text.size());
}

}  // namespace qinghe::server
