#pragma once

#include "server/storage/sql_db.h"

namespace qinghe::server::pg {

// Applies every migration newer than the database's schema version, all in one transaction
// under an advisory lock, so that processes starting together migrate once.
void migrate(sql::Connection& c);

// The schema version the code expects.
int latestSchemaVersion();

}  // namespace qinghe::server::pg
