#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/write_limit_store.h"

namespace qinghe::server {

// Counts the writes of each device over the last minute, in memory; any thread.
class WriteLimiter final : public WriteLimitStore {
 public:
  explicit WriteLimiter(std::size_t perMinute) : perMinute_(perMinute) {}

  bool allow(const std::string& device, std::int64_t now) override;

 private:
  std::size_t perMinute_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::int64_t>> recent_;  // per device, oldest first
  std::int64_t lastSweep_ = 0;
};

}  // namespace qinghe::server
