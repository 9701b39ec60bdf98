#include "server/api/write_limits.h"

#include <algorithm>

namespace qinghe::server {

bool WriteLimiter::allow(const std::string& device, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Devices quiet for a minute are forgotten, so the map holds only the last minute's writers.
  if (now - lastSweep_ >= kWindow) {
    std::erase_if(recent_, [&](const auto& entry) { return entry.second.back() <= now - kWindow; });
    lastSweep_ = now;
  }
  auto& times = recent_[device];
  times.erase(times.begin(), std::find_if(times.begin(), times.end(),
                                          [&](std::int64_t t) { return t > now - kWindow; }));
  if (times.size() >= perMinute_) {
    if (times.empty()) recent_.erase(device);
    return false;
  }
  times.push_back(now);
  return true;
}

}  // namespace qinghe::server
