#pragma once

#include <string>
#include <string_view>

namespace qinghe::server {

// `text` as PostgreSQL's text holds it: well-formed UTF-8 without NUL, its ill-formed bytes and
// NUL replaced by U+FFFD.
std::string plainUtf8(std::string_view text);

}  // namespace qinghe::server
