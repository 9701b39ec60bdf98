#pragma once

#include <cstddef>
#include <string>
#include <vector>

// UTF-8 texts and the units read from them. The engine's decoder and the server's follow
// one policy, so both are tested against this table: a well-formed character is one unit,
// and ill-formed input is one unit per maximal subpart (a lead byte with the continuation
// bytes that can still complete it, or a lone byte). Every text is left as it is by the
// server's search folding.
namespace qinghe::tests {

struct ExpectedUnit {
  std::size_t size;
  char32_t codePoint;
  bool valid;
};

constexpr ExpectedUnit ok(std::size_t size, char32_t codePoint) {
  return {size, codePoint, true};
}

constexpr ExpectedUnit bad(std::size_t size) {
  return {size, U'\uFFFD', false};
}

struct Utf8Case {
  const char* what;
  std::string text;
  std::vector<ExpectedUnit> units;
};

inline const std::vector<Utf8Case> kUtf8Cases = {
    {"ascii", "ab", {ok(1, U'a'), ok(1, U'b')}},
    {"two, three and four bytes", "é素😀", {ok(2, U'é'), ok(3, U'素'), ok(4, U'😀')}},
    {"the edges of the ranges",
     "\x7F"
     "\xC2\x80"
     "\xE0\xA0\x80"
     "\xED\x9F\xBF"
     "\xEE\x80\x80"
     "\xF0\x90\x80\x80"
     "\xF4\x8F\xBF\xBF",
     {ok(1, 0x7F), ok(2, 0x80), ok(3, 0x800), ok(3, 0xD7FF), ok(3, 0xE000), ok(4, 0x10000),
      ok(4, 0x10FFFF)}},
    {"a replacement character is well-formed", "\xEF\xBF\xBD", {ok(3, 0xFFFD)}},
    {"lone continuation bytes",
     "\x80"
     "a"
     "\xBF\x80",
     {bad(1), ok(1, U'a'), bad(1), bad(1)}},
    {"bytes that start no character",
     "\xC0\xC1\xF5\xF8\xFE\xFF",
     {bad(1), bad(1), bad(1), bad(1), bad(1), bad(1)}},
    {"truncated two-byte character",
     "\xC3"
     "a",
     {bad(1), ok(1, U'a')}},
    {"truncated three-byte character",
     "\xE7\xB4"
     "a",
     {bad(2), ok(1, U'a')}},
    {"truncated three-byte character at the end", "a\xE7\xB4", {ok(1, U'a'), bad(2)}},
    {"truncated three-byte characters with a narrow second byte",
     "\xE0\xA0"
     "\xED\x9F",
     {bad(2), bad(2)}},
    {"truncated four-byte character before a character",
     "\xF0\x9F\x98"
     "素",
     {bad(3), ok(3, U'素')}},
    {"truncated four-byte character at the top of the range", "\xF4\x8F\xBF", {bad(3)}},
    {"a lead byte cut short by another", "\xE7\xE7\xB4\xA0", {bad(1), ok(3, U'素')}},
    {"a four-byte character and an extra continuation byte",
     "\xF0\x9F\x98\x80\x80",
     {ok(4, U'😀'), bad(1)}},
    {"overlong two-byte form", "\xC0\xAF", {bad(1), bad(1)}},
    {"overlong three-byte form", "\xE0\x80\xAF", {bad(1), bad(1), bad(1)}},
    {"overlong four-byte form", "\xF0\x80\x80\xAF", {bad(1), bad(1), bad(1), bad(1)}},
    {"encoded surrogates",
     "\xED\xA0\x80"
     "\xED\xBF\xBF",
     {bad(1), bad(1), bad(1), bad(1), bad(1), bad(1)}},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {bad(1), bad(1), bad(1), bad(1)}},
    {"five-byte form", "\xF8\x88\x80\x80\x80", {bad(1), bad(1), bad(1), bad(1), bad(1)}},
};

}  // namespace qinghe::tests
