/*
 * Classifies code points and uses the two classes to trim text and to test whether it is blank.
 * Both scans decode with utfcpp, whose exception marks a byte that is not UTF-8: trimming steps
 * over it as text, while the blank test ends there.
 */
#include "server/text/text_trim.h"

#include <unicode/uchar.h>
#include <utf8.h>

namespace qinghe::server {

bool isUnicodeWhiteSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string trimUnicodeSpace(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* first = end;   // start of the first code point that is not white space
  const char* last = begin;  // end of the last one
  for (const char* it = begin; it != end;) {
    const char* start = it;
    bool space = false;
    try {
      space = isUnicodeWhiteSpace(static_cast<char32_t>(utf8::next(it, end)));
    } catch (const utf8::exception&) {
      // Advancing one byte from the start guarantees progress and lets decoding resume at the next
      // byte.
      it = start + 1;
    }
    if (space) continue;
    if (first == end) first = start;
    // Moves only past visible text, so inner spaces stay: " a b " ends with first at 1 and last at
    // 4.
    last = it;
  }
  return first == end ? std::string() : std::string(first, last);
}

bool isInvisible(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  const auto category = u_charType(c);
  // U+2800 is named by itself because Unicode classes it as a symbol, which the other tests let
  // through.
  return isUnicodeWhiteSpace(cp) || category == U_CONTROL_CHAR || category == U_FORMAT_CHAR ||
         u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || cp == 0x2800;
}

bool isBlank(std::string_view text) {
  const char* const end = text.data() + text.size();
  for (const char* it = text.data(); it != end;) {
    try {
      if (!isInvisible(static_cast<char32_t>(utf8::next(it, end)))) return false;
    } catch (const utf8::exception&) {
      return false;
    }
  }
  return true;
}

}  // namespace qinghe::server
