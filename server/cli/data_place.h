#pragma once

#include <string>

#include "server/storage/storage.h"

namespace qinghe::server {

// Where the server keeps its data.
struct StorePlace {
  std::string dataDir;      // database (by default), activity images, server secret
  std::string databaseUrl;  // "sqlite:PATH" or "postgresql://…"
};

// The data folder `dataDir` (empty: ./data) and the database `databaseUrl` (empty:
// sqlite:DATA/qinghe.db). Throws std::invalid_argument for a database URL that is not supported.
StorePlace resolvePlace(const std::string& dataDir, const std::string& databaseUrl);

// True for the database URLs the server takes: sqlite:PATH and postgresql://… (or postgres://…).
bool isDatabaseUrl(const std::string& url);

// Creates the data folder, its images folder and the database's folder.
void prepareDataDir(const StorePlace& place);

// Loads the demo data, its pictures first, when the database holds no store; returns false when it
// already held some. When the stores held are the demo's, writes the pictures that are missing,
// so a first start cut short is completed by the next one.
bool seedDemo(Storage& storage, const StorePlace& place);

}  // namespace qinghe::server
