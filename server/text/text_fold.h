#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qinghe::server {

// One unit of UTF-8 text: a well-formed character or, in ill-formed input, one maximal
// subpart (a lead byte with the continuation bytes that can still complete it, or a lone
// byte that starts no character). A unit never splits a well-formed character and never
// takes a byte that starts one.
struct Utf8Unit {
  std::size_t size = 0;            // In bytes, 1 to 4.
  char32_t codePoint = U'\uFFFD';  // U+FFFD for an ill-formed unit.
  bool valid = false;
};

// The unit that starts at byte `at` of `text`; `at` is below text.size().
Utf8Unit decodeUtf8(std::string_view text, std::size_t at);

// Folds a name for matching: full-width ASCII forms and the ideographic space become their
// half-width forms, Latin letters become lower case, and variant characters (臺 and 台,
// 裏 and 裡, ...) become one form. Ill-formed units are kept as they are.
std::string foldForSearch(std::string_view text);

// True when `text` is valid UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace qinghe::server
