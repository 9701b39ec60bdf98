#pragma once

#include <memory>
#include <string>

#include "server/storage/storage.h"

namespace qinghe::server {

// True for the URLs openPostgresDatabase takes: postgresql://… or postgres://….
bool isPostgresUrl(const std::string& url);

// Opens the PostgreSQL database at `url` and applies pending migrations. Each connection is one
// PostgreSQL session; the store lists of this process follow the writes of every process.
std::unique_ptr<Database> openPostgresDatabase(const std::string& url);

}  // namespace qinghe::server
