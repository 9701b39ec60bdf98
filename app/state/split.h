#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qinghe::app {

// The pieces of `text` between occurrences of `separator`, in order. The separator is
// matched literally. Empty pieces are kept: "a,,b," gives "a", "", "b", "". A text
// without the separator (the empty text included) gives one piece, the whole text.
std::vector<std::string> split(std::string_view text, char separator);

}  // namespace qinghe::app
