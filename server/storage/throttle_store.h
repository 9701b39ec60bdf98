#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qinghe::server {

// Counts failed sign-ins over the last minute; any thread. An address that failed kFailures
// times for one account within a minute, or kAddressFailures times for any, is refused until
// the oldest of those failures is a minute old. Failures of an account from anywhere never
// refuse a sign-in: beyond kFailures within a minute they make each sign-in to it wait, from
// kFirstDelay doubling up to kMaxDelay. An attempt counts as failed from the moment it is
// admitted until it succeeds, so attempts made at the same time cannot pass the limit together.
// Throws StorageError when a store in the database fails.
class ThrottleStore {
 public:
  static constexpr std::size_t kFailures = 5;
  static constexpr std::size_t kAddressFailures = 20;
  static constexpr std::int64_t kWindow = 60;
  static constexpr std::chrono::milliseconds kFirstDelay{100};
  static constexpr std::chrono::milliseconds kMaxDelay{1000};

  virtual ~ThrottleStore() = default;

  // nullopt when a sign-in from `address` to `account` at `now` must be refused unchecked; else
  // how long to wait before checking it, and the attempt counts as failed.
  virtual std::optional<std::chrono::milliseconds> admit(const std::string& address,
                                                         const std::string& account,
                                                         std::int64_t now) = 0;
  // The attempt admitted at `now` succeeded: it no longer counts.
  virtual void succeeded(const std::string& address, const std::string& account,
                         std::int64_t now) = 0;

  // The wait before a sign-in to an account that failed `accountFailures` times lately.
  static std::chrono::milliseconds delayAfter(std::size_t accountFailures) {
    if (accountFailures < kFailures) return std::chrono::milliseconds{0};
    std::chrono::milliseconds delay = kFirstDelay;
    for (std::size_t i = kFailures; i < accountFailures && delay < kMaxDelay; ++i)
      delay *= 2;
    return std::min(delay, kMaxDelay);
  }

  // The keys an attempt counts under: the address with the account, the address, the account.
  static std::string pairKey(const std::string& address, const std::string& account) {
    return "p:" + std::to_string(account.size()) + ":" + account + address;
  }
  static std::string addressKey(const std::string& address) { return "a:" + address; }
  static std::string accountKey(const std::string& account) { return "u:" + account; }
};

}  // namespace qinghe::server
