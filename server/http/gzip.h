#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe::server {

// `data` as one gzip member at zlib's default level, 6 (on wasm modules about as small as 9, in
// an eighth of the time).
std::string gzipped(std::string_view data);

// The bytes of the gzip data `compressed`; nullopt when it is not gzip, is cut short, or would
// unpack to more than `limit` bytes.
std::optional<std::string> gunzipped(std::string_view compressed, std::size_t limit);

}  // namespace qinghe::server
