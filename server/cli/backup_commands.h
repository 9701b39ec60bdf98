#pragma once

#include <iosfwd>
#include <string>

#include "server/cli/data_place.h"

namespace qinghe::server {

// `admin backup --to FILE`: a consistent copy of the SQLite database of `place`, taken while the
// server serves, and FILE.key. Returns the exit status (1 on PostgreSQL, which pg_dump backs
// up). Throws std::runtime_error on failure.
int runBackup(const StorePlace& place, const std::string& to, std::ostream& out);

// `admin restore --from FILE`: puts a backup into the empty data folder of `place`. Throws
// std::invalid_argument for a folder that is not empty, std::runtime_error on failure.
int runRestore(const StorePlace& place, const std::string& from, std::ostream& out,
               std::ostream& err);

}  // namespace qinghe::server
