#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/crypto/crypto.h"

namespace qinghe::server {

// Where a list page ended: the keyset of its last record and the query it belongs to.
struct PageCursor {
  std::string list;    // which list the token belongs to ("nearby", "area", ...)
  std::string filter;  // digest of the filters of the first request; later pages must match
  int sort = 0;        // the order chosen on the first page
  double lat = 0;      // origin of distances, kept from the first page
  double lon = 0;
  std::int64_t score = 0;     // keyset: rounded rating (rating order)
  std::int64_t distance = 0;  // keyset: whole metres (distance orders)
  std::int64_t number = 0;    // keyset: a time or id (time orders)
  std::string name;           // keyset: name (name order)
  std::string key;            // keyset: final tie-breaker, unique
};

// Signs and checks opaque page tokens: standard base64 of the cursor followed by the first 16
// bytes of its HMAC-SHA-256 under the server secret. Every token ends in "==".
class PageTokenSigner {
 public:
  explicit PageTokenSigner(std::string_view secret) : mac_(secret) {}

  std::string encode(const PageCursor& cursor) const;

  // nullopt when the token is not base64, was not signed by this secret, or is malformed.
  std::optional<PageCursor> decode(std::string_view token) const;

 private:
  HmacSha256Key mac_;
};

// A short digest of `text` (hex), used to bind a token to the filters that made it.
std::string filterDigest(std::string_view text);

}  // namespace qinghe::server
