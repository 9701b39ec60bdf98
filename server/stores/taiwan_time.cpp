#include "server/stores/taiwan_time.h"

#include <cstdio>
#include <ctime>

namespace qinghe::server {

std::string taiwanTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds + 8 * 3600);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The year has four digits before 1000 too (strftime's %Y would drop the zeros).
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace qinghe::server
