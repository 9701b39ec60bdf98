#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qinghe::server {

// JSON written directly, byte for byte as nlohmann::json's dump(-1, ' ', false, replace) writes
// the same values, without building a JSON value.

// Whether a JSON string holds `text` as it is: well-formed UTF-8 without control characters,
// quotes or backslashes.
bool isPlainJsonText(std::string_view text);

// Appends `text` as a JSON string: the short escapes, \u00xx for the other control characters,
// everything else as it is; text that is not well-formed UTF-8 goes through the library, whose
// replacement of ill-formed bytes this does not repeat.
void appendJsonString(std::string& out, std::string_view text);

// Appends a whole number.
void appendJsonInteger(std::string& out, std::int64_t value);

}  // namespace qinghe::server
