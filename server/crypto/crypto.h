#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The server's hashing, signing, encoding and randomness, all from OpenSSL's libcrypto.
namespace qinghe::server {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of `data`.
Sha256Digest sha256(std::string_view data);

// HMAC-SHA-256 of `message` under `key`.
Sha256Digest hmacSha256(std::string_view key, std::string_view message);

// HMAC-SHA-256 under one key, keyed once: sign() starts from the digest states after the padded
// key instead of keying again. Copies share the prepared state; any thread may sign at once.
class HmacSha256Key {
 public:
  explicit HmacSha256Key(std::string_view key);

  Sha256Digest sign(std::string_view message) const;

  struct State;

 private:
  std::shared_ptr<const State> state_;
};

// Compares two byte strings in time that depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);

// Standard base64 (RFC 4648 alphabet with "+" and "/", padded with "=").
std::string base64Encode(std::string_view bytes);

// Decodes standard padded base64; nullopt on any character, padding or length that is not valid.
std::optional<std::string> base64Decode(std::string_view text);

// `count` bytes from the cryptographically secure generator. Throws std::runtime_error when it
// cannot deliver them.
std::string randomBytes(std::size_t count);

// Lower-case hex of `bytes`.
std::string hexOf(std::string_view bytes);

}  // namespace qinghe::server
