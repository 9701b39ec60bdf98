/*
 * Hashes a token with SHA-256 and views the digest's raw bytes as characters, for hexOf to encode.
 */
#include "server/storage/session_store.h"

#include <string_view>

#include "server/crypto/crypto.h"

namespace qinghe::server {

std::string sessionKeyOf(const std::string& token) {
  const auto digest = sha256(token);
  return hexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace qinghe::server
