/*
 * Trims in one forward pass over the UTF-8 bytes, noting where the first code point that is not
 * white space starts and where the latest one ends; isBlank tests the same result.
 */
#include "server/text_trim.h"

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
      // Decoding resumes one byte after the bad start. `space` is still false, so that byte counts
      // as text.
      it = start + 1;
    }
    if (space) continue;
    if (first == end) first = start;
    last = it;
  }
  return first == end ? std::string() : std::string(first, last);
}

bool isBlank(std::string_view text) {
  return trimUnicodeSpace(text).empty();
}

}  // namespace qinghe::server
