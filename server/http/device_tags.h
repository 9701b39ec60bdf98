#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/crypto/crypto.h"

namespace qinghe::server {

// What stands for a device id in the access log: HMAC-SHA-256 of the id under a key derived
// from the server secret and the UTC day, so that a device keeps its tag through a day, gets
// another the next, and its id cannot be told from its tags without the secret. Thread-safe.
class DeviceTags {
 public:
  explicit DeviceTags(std::string secret);

  // 16 hex digits (64 bits); `unixSeconds` picks the day.
  std::string tag(std::string_view device, std::int64_t unixSeconds);

 private:
  const std::string secret_;
  std::mutex mutex_;
  std::int64_t day_ = 0;
  std::optional<HmacSha256Key> key_;  // of day_
};

}  // namespace qinghe::server
