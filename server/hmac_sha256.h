#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qinghe::server {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of `data`.
Sha256Digest sha256(std::string_view data);

// HMAC-SHA-256 of `message` under `key`.
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace qinghe::server
