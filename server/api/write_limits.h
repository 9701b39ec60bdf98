#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qinghe::server {

// Counts the writes of each device over the last minute, in memory; any thread.
class WriteLimiter {
 public:
  explicit WriteLimiter(std::size_t perMinute) : perMinute_(perMinute) {}

  // True, and the write is counted, when `device` made fewer than the limit of writes in the 60
  // seconds up to `now` (unix seconds); false when it must wait.
  bool allow(const std::string& device, std::int64_t now);

 private:
  std::size_t perMinute_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::int64_t>> recent_;  // per device, oldest first
  std::int64_t lastSweep_ = 0;
};

}  // namespace qinghe::server
