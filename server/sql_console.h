#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/console_storage.h"
#include "server/sql_db.h"

namespace qinghe::server {

// What the console's storage takes from the store storage of the same connection.
struct StoreAccess {
  std::function<std::optional<Store>(const std::string& key)> read;  // in any state
  std::function<void(const Store&)> write;  // inserts or replaces by key, with types and videos
  std::function<std::string()> freshKey;    // a key no store has
};

// The console's storage on `connection`, which must outlive it; used by the connection's
// thread.
std::unique_ptr<ConsoleStorage> makeConsoleStorage(sql::Connection& connection, StoreAccess access);

}  // namespace qinghe::server
