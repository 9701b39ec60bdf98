#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/console_storage.h"
#include "server/storage/sql_db.h"

namespace qinghe::server {

// What the console's storage takes from the store storage of the same connection.
struct StoreAccess {
  // A store written by writeMany: its key, and the store as `read` gave it before the write
  // (none for a new key) and as `read` gives it after.
  using Written = std::function<void(const std::string& key, const std::optional<Store>& before,
                                     const Store& after)>;

  std::function<std::optional<Store>(const std::string& key)> read;  // in any state
  std::function<void(const Store&)> write;  // inserts or replaces by key, with types and videos
  std::function<std::string()> freshKey;    // a key no store has
  // Writes the stores of the batches in order as `write` does each, in few statements; a store
  // without a key gets a fresh one. Each store goes to `written` in order, once it is written.
  std::function<void(const StoreBatches&, const Written&)> writeMany;
};

// The console's storage on `connection`, which must outlive it; used by the connection's
// thread.
std::unique_ptr<ConsoleStorage> makeConsoleStorage(sql::Connection& connection, StoreAccess access);

}  // namespace qinghe::server
