#pragma once

#include "server/storage/sqlite/sqlite_db.h"

namespace qinghe::server::sqlite {

// Applies every migration newer than the database's schema version, each in its own
// transaction. Safe to run from several processes at once.
void migrate(Connection& c);

// The schema version the code expects.
int latestSchemaVersion();

}  // namespace qinghe::server::sqlite
