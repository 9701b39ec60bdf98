#pragma once

#include <memory>
#include <string>

#include "server/storage/storage.h"

namespace qinghe::server {

// Opens (creating when missing) the SQLite database at `path` and applies pending migrations.
std::unique_ptr<Database> openSqliteDatabase(const std::string& path);

}  // namespace qinghe::server
