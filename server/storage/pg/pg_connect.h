#pragma once

#include <libpq-fe.h>

#include <string>

namespace qinghe::server::pg {

// Opens a session at `url` (a libpq URL or key=value string; several hosts are tried in turn,
// as libpq does) with time limits the URL may override: 5 s to connect to each host
// (connect_timeout, unless PGCONNECT_TIMEOUT is set) and about 20 s for a peer that stops
// answering on an open session (TCP keepalives and tcp_user_timeout), so that a statement
// to a vanished server fails instead of waiting for the kernel's own limits. Never null.
PGconn* connectWithLimits(const std::string& url);

// The SQL that sets up each session: UTF-8, warnings only, and a synchronous_commit of at least
// `on` (a commit is on disk, and on the synchronous standbys, when it returns); a server that
// asks for more (remote_write, remote_apply) keeps it.
extern const char* const kSessionSetup;

}  // namespace qinghe::server::pg
