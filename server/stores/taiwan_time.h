#pragma once

#include <cstdint>
#include <string>

namespace qinghe::server {

// "YYYY-MM-DD HH:MM:SS" in Taiwan time (UTC+8) of unix seconds.
std::string taiwanTime(std::int64_t unixSeconds);

}  // namespace qinghe::server
