/*
 * Folds text for matching by decoding each code point, mapping it and encoding the result, with a
 * hand-written UTF-8 codec. The decoder's return value drives both public functions: a positive
 * length is the step to the next character, and 0 marks an invalid byte, which folding copies and
 * validation rejects.
 */
#include "server/text_fold.h"

#include <cstdint>
#include <utility>

namespace qinghe::server {
namespace {

// Variant pairs: the first code point is written as the second.
constexpr std::pair<char32_t, char32_t> kVariants[] = {
    {U'臺', U'台'}, {U'颱', U'台'}, {U'裏', U'裡'}, {U'峯', U'峰'}, {U'着', U'著'},
    {U'綫', U'線'}, {U'爲', U'為'}, {U'衆', U'眾'}, {U'祕', U'秘'}, {U'眞', U'真'},
    {U'啓', U'啟'}, {U'温', U'溫'}, {U'鷄', U'雞'}, {U'舘', U'館'}, {U'麪', U'麵'},
    {U'麺', U'麵'}, {U'僞', U'偽'}, {U'羣', U'群'}, {U'蔴', U'麻'}, {U'菴', U'庵'},
    {U'隻', U'只'}, {U'檯', U'台'}, {U'鍊', U'煉'}, {U'粧', U'妝'}, {U'綉', U'繡'},
};

// Decodes one code point at `i`; returns the number of bytes, 0 when invalid.
int decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a character cut off at the end is invalid,
  // not read past the end.
  if (i + len > s.size()) return 0;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E8 87 BA gives 0x8, then 0x207, then 0x81FA (臺).
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF. Without the length tests C1 81
  // would pass as a second spelling of 'A'.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

// Expects a code point that decode accepted or foldOne returned; it makes no range check itself.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The width step comes before the case step, so full-width U+FF21 becomes 'A' and then 'a'. No
// replacement in kVariants is also a first entry, so one lookup is enough and folding twice
// changes nothing more.
char32_t foldOne(char32_t cp) {
  if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + 0x21;
  if (cp == 0x3000) cp = U' ';
  if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
  for (const auto& [from, to] : kVariants) {
    if (cp == from) return to;
  }
  return cp;
}

}  // namespace

std::string foldForSearch(std::string_view text) {
  std::string out;
  // Enough for the whole result, since no fold makes a character longer in UTF-8.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    int len = decode(text, i, cp);
    if (len == 0) {
      // Only one byte is copied before decoding restarts, so a valid character right after a
      // broken lead byte is still folded.
      out.push_back(text[i]);
      ++i;
      continue;
    }
    encode(foldOne(cp), out);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    int len = decode(text, i, cp);
    if (len == 0) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

}  // namespace qinghe::server
