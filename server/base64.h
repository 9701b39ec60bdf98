#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qinghe::server {

// Standard base64 (RFC 4648 alphabet with "+" and "/", padded with "=").
std::string base64Encode(std::string_view bytes);

// Decodes standard padded base64; nullopt on any character or length that is not valid.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace qinghe::server
