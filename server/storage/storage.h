#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "server/storage/app_storage.h"
#include "server/storage/console_storage.h"
#include "server/storage/maintenance_storage.h"
#include "server/storage/shared_stores.h"

namespace qinghe::server {

class StoreLists;

// One connection to the database; used by one thread at a time. Every write is durable when
// the call returns. Its parts are split by who calls them, so that every write of an operator
// goes through the one that keeps the audit log.
class Storage {
 public:
  virtual ~Storage() = default;

  // The app's reads and its devices' writes.
  virtual AppStorage& app() = 0;
  // The operators' accounts, queues and actions, every action audited.
  virtual ConsoleStorage& console() = 0;

  // The store lists this storage answers from, shared by its database's connections in this
  // process; none for a storage without lists in memory.
  virtual StoreLists* lists() { return nullptr; }

  // Seeding and reading everything.
  virtual MaintenanceStorage& maintenance() = 0;
};

// A database: hands out one connection per thread.
class Database {
 public:
  virtual ~Database() = default;
  virtual std::unique_ptr<Storage> connect() = 0;
  // The secret that signs page tokens, when the database keeps one for every process that
  // shares it; nullopt when each data folder keeps its own.
  virtual std::optional<std::string> sharedSecret() { return std::nullopt; }
  // The console's sessions and sign-in throttle, and a limit of `writesPerMinute` writes per
  // device (none when 0), kept in the database for every process that shares it; nullopt where
  // each process keeps its own in memory.
  virtual std::optional<SharedStores> sharedStores(std::size_t writesPerMinute) {
    (void)writesPerMinute;
    return std::nullopt;
  }
};

// Opens the database named by `url` ("sqlite:PATH" or "postgresql://USER@HOST:PORT/DB") and
// applies pending migrations.
// Throws StorageError when the URL is not supported or the database cannot be opened.
std::unique_ptr<Database> openDatabase(const std::string& url);

}  // namespace qinghe::server
