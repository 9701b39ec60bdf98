#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine::utf8 {

// The code points of s, each as its own UTF-8 string. A byte that starts no valid
// sequence becomes U+FFFD, so bad input never splits a character in two.
std::vector<std::string> split(std::string_view s);

// Number of code points in s, counted as split() counts them.
std::size_t length(std::string_view s);

// The same text with invalid bytes replaced by U+FFFD.
std::string sanitize(std::string_view s);

}  // namespace engine::utf8
