#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <mutex>
#include <string>

namespace qinghe::server::pg {

// Opens a session at `url` (a libpq URL or key=value string; several hosts are tried in turn,
// as libpq does) with time limits the URL may override: 5 s to connect to each host
// (connect_timeout, unless PGCONNECT_TIMEOUT is set) and about 20 s for a peer that stops
// answering on an open session (TCP keepalives and tcp_user_timeout), so that a statement
// to a vanished server fails instead of waiting for the kernel's own limits. Never null.
PGconn* connectWithLimits(const std::string& url);

// How long a COMMIT of an ordinary write transaction may wait (for the synchronous standbys)
// before it is cancelled: the server then keeps the commit on its own, unconfirmed.
inline constexpr std::chrono::seconds kCommitWait{10};

// Runs `sql` on `conn` and returns its last result, as PQexec does; when none has come within
// `limit` it asks the server once to cancel the statement, sets `cancelled`, and waits for what
// the server answers then.
PGresult* execWithin(PGconn* conn, const char* sql, std::chrono::milliseconds limit,
                     bool& cancelled);

// The SQL that sets up each session: UTF-8, warnings only, and a synchronous_commit of at least
// `on` (a commit is on disk, and on the synchronous standbys, when it returns); a server that
// asks for more (remote_write, remote_apply) keeps it.
extern const char* const kSessionSetup;

// Shared by the connections of one database: once a connection waited out an attempt to reach
// a server that did not answer (kSlow or more), the others fail at once instead of each waiting
// out its own, and one at a time tries again, kRetryAfter after the last failure. An attempt
// that fails at once (refused, or a standby that takes no writes) changes nothing: the next
// may try at once. Any thread.
class ConnectGate {
 public:
  static constexpr std::chrono::milliseconds kRetryAfter{500};
  static constexpr std::chrono::milliseconds kSlow{1000};

  // Whether the caller may try to connect now; when not, `why` says what failed last. A caller
  // told yes reports how it went (failed or reached).
  bool mayTry(std::string& why);
  void failed(const std::string& why, std::chrono::steady_clock::duration took);
  void reached();

 private:
  std::mutex mutex_;
  bool down_ = false;    // the last attempt failed
  bool trying_ = false;  // while down, one caller tries
  std::chrono::steady_clock::time_point failedAt_;
  std::string why_;
};

}  // namespace qinghe::server::pg
