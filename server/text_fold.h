#pragma once

#include <string>
#include <string_view>

namespace qinghe::server {

// Folds a name for matching: full-width ASCII forms and the ideographic space become their
// half-width forms, Latin letters become lower case, and variant characters (臺 and 台,
// 裏 and 裡, ...) become one form. Invalid UTF-8 bytes are kept as they are.
std::string foldForSearch(std::string_view text);

// True when `text` is valid UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace qinghe::server
