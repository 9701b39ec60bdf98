/*
 * Makes short daily tags for device ids, keeping the derived key of the latest day asked for so
 * that it is not derived again for each call.
 */
#include "server/http/device_tags.h"

namespace qinghe::server {

DeviceTags::DeviceTags(std::string secret) : secret_(std::move(secret)) {}

std::string DeviceTags::tag(std::string_view device, std::int64_t unixSeconds) {
  // Days before 1970 round down too.
  const std::int64_t day = (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400;
  Sha256Digest digest;
  {
    std::lock_guard lock(mutex_);
    // day_ starts at 0, itself a valid day, so the empty key_ marks the first call.
    if (!key_ || day != day_) {
      const Sha256Digest dayKey =
          hmacSha256(secret_, "qinghe access log device tags, day " + std::to_string(day));
      key_.emplace(std::string_view(reinterpret_cast<const char*>(dayKey.data()), dayKey.size()));
      day_ = day;
    }
    digest = key_->sign(device);
  }
  return hexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), 8));
}

}  // namespace qinghe::server
