#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Texts shaped for URLs and for display. Texts are UTF-8; a Chinese character is one
// character of three bytes. Characters are the units of engine::utf8: two- and four-byte
// characters count as one character of width 1, and so does each maximal subpart of
// ill-formed input (a lead byte with the continuation bytes that fit it, or a lone byte),
// so no cut ever falls inside a sequence.
namespace qinghe::app::textCode {

// Line feeds become CR LF, then every byte other than A-Z, a-z, 0-9 and the space
// becomes "%" and two upper-case hex digits, then spaces become "%20".
std::string urlencode(std::string_view text);

// An absent text stays absent.
template <class T>
requires std::same_as<std::remove_cvref_t<T>, std::optional<std::string>> std::optional<std::string>
urlencode(T&& text) {
  if (!text) return std::nullopt;
  return urlencode(std::string_view(*text));
}

// Percent-encodes every byte outside A-Z, a-z, 0-9 and "-._~", for a value placed
// into a query string as it is (the device id after "User=").
std::string encodeQueryValue(std::string_view value);

// Whether a cut text ends in "...".
enum class Ellipsis { Add, None };

// Cuts `text` to the display width `limit`: A-Z count 1, "_", "`" and a-z 0.5, other
// ASCII 0.7, every other character 1. Characters are kept up to and including the one
// that takes the whole part of the width past `limit`; a text that never passes it
// comes back whole and without ellipsis.
std::string subString(std::string_view text, int limit, Ellipsis ellipsis = Ellipsis::Add);

// Number of characters of `text`.
std::size_t countStringLen(std::string_view text);

// Groups the run of digits at the start of `text` (after an optional "-") in threes
// with ","; the rest of the text is unchanged. 1234.5678 gives 1,234.5678.
std::string coin(std::string_view text);
std::string coin(std::int64_t number);

}  // namespace qinghe::app::textCode
