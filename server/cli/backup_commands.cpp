/*
 * Backs up and restores an SQLite database together with the key of its page tokens, and tells the
 * operator what went where. Both commands first turn the database URL into a path, which throws
 * for another kind of database before anything is copied.
 */
#include "server/cli/backup_commands.h"

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "server/cli/sqlite_backup.h"
#include "server/crypto/server_secret.h"

namespace qinghe::server {
namespace {

constexpr std::string_view kSqlite = "sqlite:";

// The file of an SQLite database URL; throws for PostgreSQL.
std::filesystem::path sqlitePath(const StorePlace& place, const char* command) {
  // Searching from position 0 backwards matches only a prefix: "sqlite:/srv/q.db" passes and
  // yields "/srv/q.db".
  if (place.databaseUrl.rfind(kSqlite, 0) != 0) {
    throw std::runtime_error(std::string(command) +
                             " takes an SQLite database; on PostgreSQL use pg_dump and "
                             "pg_restore (server/README.md, Backups)");
  }
  return place.databaseUrl.substr(kSqlite.size());
}

}  // namespace

int runBackup(const StorePlace& place, const std::string& to, std::ostream& out) {
  const auto database = sqlitePath(place, "backup");
  const std::string key = loadOrCreateSecret(place.dataDir);
  const std::int64_t pages = backupSqlite(database, key, to);
  out << "backed up " << database.string() << " (" << pages << " pages) to " << to
      << ", its page-token key to " << backupKeyPath(to).string() << "\n";
  return 0;
}

int runRestore(const StorePlace& place, const std::string& from, std::ostream& out,
               std::ostream& err) {
  const auto database = sqlitePath(place, "restore");
  // Looked up before the restore but reported after it, so a restore that throws prints no warning
  // about keys.
  const bool keyed = std::filesystem::exists(backupKeyPath(from));
  restoreSqlite(from, database, place.dataDir);
  if (!keyed) {
    err << "warning: no " << backupKeyPath(from).string()
        << ": the server makes a new page-token key, and page tokens issued before no longer "
           "read\n";
  }
  out << "restored " << from << " to " << database.string() << "\n";
  return 0;
}

}  // namespace qinghe::server
