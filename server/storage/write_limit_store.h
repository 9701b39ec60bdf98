#pragma once

#include <cstdint>
#include <string>

namespace qinghe::server {

// Counts the writes of each device over the last minute; any thread. Throws StorageError when a
// store in the database fails.
class WriteLimitStore {
 public:
  static constexpr std::int64_t kWindow = 60;

  virtual ~WriteLimitStore() = default;

  // True, and the write is counted, when `device` made fewer than the limit of writes in the 60
  // seconds up to `now` (unix seconds); false when it must wait.
  virtual bool allow(const std::string& device, std::int64_t now) = 0;
};

}  // namespace qinghe::server
