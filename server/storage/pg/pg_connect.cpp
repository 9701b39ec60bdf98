/*
 * Bounds how long the server's users wait for a PostgreSQL that does not answer. connectWithLimits
 * gives each session its timeouts, execWithin puts a deadline on one statement, and ConnectGate
 * makes the connections that share it fail at once after a slow failure, while one of them tries
 * again.
 */
#include "server/storage/pg/pg_connect.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qinghe::server::pg {

// The last statement is a SET because PQexec returns only the last result and Connection::open
// expects PGRES_COMMAND_OK; a SELECT in that place would give PGRES_TUPLES_OK.
const char* const kSessionSetup =
    "SET client_encoding = 'UTF8'; "
    "SELECT set_config('synchronous_commit', 'on', false) "
    "WHERE current_setting('synchronous_commit') IN ('off', 'local'); "
    "SET client_min_messages = warning";

PGconn* connectWithLimits(const std::string& url) {
  // libpq reads the keywords in order and keeps the last value of each: the defaults come
  // before the URL, which is expanded in place of dbname and so overrides them.
  std::vector<const char*> keys, values;
  // A keyword given here would win over the environment variable, so it is left out when that is
  // set.
  if (!std::getenv("PGCONNECT_TIMEOUT")) {
    keys.push_back("connect_timeout");
    values.push_back("5");
  }
  // A silent peer is given up after 10 s idle and two probes 5 s apart, 20 s in all, which
  // tcp_user_timeout matches in milliseconds.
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

PGresult* execWithin(PGconn* conn, const char* sql, std::chrono::milliseconds limit,
                     bool& cancelled) {
  cancelled = false;
  if (!PQsendQuery(conn, sql)) return PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (PQisBusy(conn)) {
    int wait = -1;  // once cancelled, the keepalives bound the wait
    if (!cancelled) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Held at 0 or more, since poll takes a negative wait as no limit.
      wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    pollfd ready{PQsocket(conn), POLLIN, 0};
    const int n = ::poll(&ready, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      if (PGcancel* cancel = PQgetCancel(conn)) {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
      }
      // Set even when no cancel request could be made, so the server is asked only once.
      cancelled = true;
      continue;
    }
    if (n < 0 || !PQconsumeInput(conn)) break;  // PQgetResult tells what failed
  }
  PGresult* last = nullptr;
  // Reads up to the null that ends the results; until then the connection takes no new command.
  while (PGresult* r = PQgetResult(conn)) {
    PQclear(last);
    last = r;
  }
  return last ? last : PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
}

bool ConnectGate::mayTry(std::string& why) {
  std::lock_guard lock(mutex_);
  if (!down_) return true;
  // After a slow failure, a caller 300 ms later is given why_. The first one from 500 ms on passes
  // and sets trying_, which holds the others back until it reports.
  if (trying_ || std::chrono::steady_clock::now() - failedAt_ < kRetryAfter) {
    why = why_;
    return false;
  }
  trying_ = true;
  return true;
}

void ConnectGate::failed(const std::string& why, std::chrono::steady_clock::duration took) {
  std::lock_guard lock(mutex_);
  // Assigned both ways: a timeout of 5 s shuts the gate, while a refusal after 2 ms opens it again
  // even if it was shut.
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
