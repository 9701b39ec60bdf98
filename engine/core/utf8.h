#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text read one unit at a time. A unit is a well-formed character or, in
// ill-formed input, one maximal subpart: a lead byte with the continuation bytes that
// can still complete it, or a lone byte that starts no character. So a unit never splits
// a well-formed character and never takes a byte that starts one. An ill-formed unit
// reads as U+FFFD.
namespace engine::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

struct Unit {
  std::size_t size = 0;  // In bytes, 1 to 4.
  char32_t codePoint = kReplacement;
  bool valid = false;  // False for a maximal subpart of ill-formed input.
};

// The unit that starts at byte `at` of `text`; `at` is below text.size().
Unit decode(std::string_view text, std::size_t at);

// The units of s, each as its own UTF-8 string; an ill-formed unit becomes U+FFFD.
std::vector<std::string> split(std::string_view s);

// Number of units in s.
std::size_t length(std::string_view s);

// The same text with every ill-formed unit replaced by U+FFFD.
std::string sanitize(std::string_view s);

// True when s is well-formed UTF-8 throughout.
bool isValid(std::string_view s);

}  // namespace engine::utf8
