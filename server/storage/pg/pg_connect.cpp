#include "server/storage/pg/pg_connect.h"

#include <cstdlib>
#include <vector>

namespace qinghe::server::pg {

const char* const kSessionSetup =
    "SET client_encoding = 'UTF8'; "
    "SELECT set_config('synchronous_commit', 'on', false) "
    "WHERE current_setting('synchronous_commit') IN ('off', 'local'); "
    "SET client_min_messages = warning";

PGconn* connectWithLimits(const std::string& url) {
  // libpq reads the keywords in order and keeps the last value of each: the defaults come
  // before the URL, which is expanded in place of dbname and so overrides them.
  std::vector<const char*> keys, values;
  if (!std::getenv("PGCONNECT_TIMEOUT")) {
    keys.push_back("connect_timeout");
    values.push_back("5");
  }
  for (auto [key, value] :
       {std::pair{"keepalives", "1"}, std::pair{"keepalives_idle", "10"},
        std::pair{"keepalives_interval", "5"}, std::pair{"keepalives_count", "2"},
        std::pair{"tcp_user_timeout", "20000"}}) {
    keys.push_back(key);
    values.push_back(value);
  }
  keys.push_back("dbname");
  values.push_back(url.c_str());
  keys.push_back(nullptr);
  values.push_back(nullptr);
  return PQconnectdbParams(keys.data(), values.data(), 1);
}

bool ConnectGate::mayTry(std::string& why) {
  std::lock_guard lock(mutex_);
  if (!down_) return true;
  if (trying_ || std::chrono::steady_clock::now() - failedAt_ < kRetryAfter) {
    why = why_;
    return false;
  }
  trying_ = true;
  return true;
}

void ConnectGate::failed(const std::string& why, std::chrono::steady_clock::duration took) {
  std::lock_guard lock(mutex_);
  down_ = took >= kSlow;
  trying_ = false;
  failedAt_ = std::chrono::steady_clock::now();
  why_ = why;
}

void ConnectGate::reached() {
  std::lock_guard lock(mutex_);
  down_ = false;
  trying_ = false;
}

}  // namespace qinghe::server::pg
