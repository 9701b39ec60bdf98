/*
 * Copies a live SQLite database to a single backup file with its key beside it, and puts such a
 * pair back into an empty place. Both directions take the same path: copy the pages into a
 * `.partial` file, close it, sync it, rename it to its final name and sync the folder. Errors
 * travel as exceptions, and a copy that fails removes its temporary file on the way out. The key
 * is written last, once the database has its final name.
 */
#include "server/cli/sqlite_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace qinghe::server {
namespace {

namespace fs = std::filesystem;

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

Db openDb(const fs::path& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite may hand back a handle even when opening fails, so it is owned before the check and the
  // throw closes it.
  Db db(raw);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path.string() + ": " +
                             (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  // Waits up to 10,000 ms for another connection's lock before a call gives up with SQLITE_BUSY.
  sqlite3_busy_timeout(db.get(), 10000);
  return db;
}

// Syncs the file at `path` (and with `folder`, the folder that lists it).
void syncPath(const fs::path& path, bool folder = false) {
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("cannot sync " + path.string() + ": " + std::strerror(errno));
}

// A rename lasts through a crash only once the folder is synced too. A bare file name has no
// parent path, so the current folder is synced for it.
void syncFolderOf(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  syncPath(folder, true);
}

// Writes `text` to `path` with `mode`, through a temporary name, synced.
void writeWhole(const fs::path& path, const std::string& text, mode_t mode) {
  // Beside the target, hence on the same file system, which rename needs to replace the target in
  // one step.
  const fs::path temp = path.string() + ".partial";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0)
    throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
  // A short write counts as a failure. The sync comes before the rename, so the final name is
  // given only to text already on disk.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  std::error_code ec;
  if (ok) fs::rename(temp, path, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    throw std::runtime_error("cannot write " + path.string());
  }
  syncFolderOf(path);
}

// Joins the rows of the check with "; ". A sound database gives the single row "ok"; an SQLite
// error comes back as text too, so callers need compare with "ok" alone.
std::string integrityOf(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK)
    return sqlite3_errmsg(db);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> q(raw, sqlite3_finalize);
  std::string out;
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    if (!out.empty()) out += "; ";
    out += reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
  }
  if (rc != SQLITE_DONE) return sqlite3_errmsg(db);
  return out;
}

// Copies the whole of `from` into `to` in one step.
std::int64_t copyPages(sqlite3* from, sqlite3* to, const fs::path& what) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup)
    throw std::runtime_error("cannot back up to " + what.string() + ": " + sqlite3_errmsg(to));
  int rc;
  // A step of -1 copies all the remaining pages. Busy and locked are not final: it sleeps 50 ms
  // and tries again, with no limit on the tries.
  while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED)
    sqlite3_sleep(50);
  // Read before the finish, which frees the backup object; `rc` still holds the last step's
  // result.
  const std::int64_t pages = sqlite3_backup_pagecount(backup);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    throw std::runtime_error("cannot back up to " + what.string() + ": " + sqlite3_errstr(rc));
  }
  return pages;
}

}  // namespace

fs::path backupKeyPath(const fs::path& backup) {
  return backup.string() + ".key";
}

std::int64_t backupSqlite(const fs::path& database, const std::string& key,
                          const fs::path& backup) {
  if (!fs::exists(database)) throw std::runtime_error("no database at " + database.string());
  const fs::path temp = backup.string() + ".partial";
  std::error_code ec;
  // Clears what an earlier broken run may have left, since opening with CREATE would reuse that
  // file.
  fs::remove(temp, ec);
  std::int64_t pages = 0;
  try {
    Db from = openDb(database, SQLITE_OPEN_READONLY);
    Db to = openDb(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    pages = copyPages(from.get(), to.get(), backup);
    // One file that stands alone: its pages hold everything, no WAL beside it.
    char* error = nullptr;
    // The WAL mode is stored in the database file itself, so a copy of a WAL database would still
    // be one.
    if (sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, &error) !=
        SQLITE_OK) {
      const std::string why = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error("cannot back up to " + backup.string() + ": " + why);
    }
    // Closed before the sync and the rename, so that SQLite is done with the file.
    to.reset();
    syncPath(temp);
    fs::rename(temp, backup);
  } catch (const fs::filesystem_error& e) {
    fs::remove(temp, ec);
    throw std::runtime_error(std::string("cannot back up to ") + backup.string() + ": " +
                             e.code().message());
  } catch (...) {
    fs::remove(temp, ec);
    throw;
  }
  syncFolderOf(backup);
  writeWhole(backupKeyPath(backup), key + "\n", 0600);
  return pages;
}

void restoreSqlite(const fs::path& backup, const fs::path& database, const fs::path& dataDir) {
  std::error_code ec;
  if (fs::exists(dataDir, ec) && !fs::is_empty(dataDir, ec)) {
    throw std::invalid_argument("the data folder " + dataDir.string() +
                                " is not empty: restore into an empty or missing folder");
  }
  if (fs::exists(database, ec)) {
    throw std::invalid_argument("a database already exists at " + database.string() +
                                ": restore into an empty or missing folder");
  }
  if (!fs::is_regular_file(backup, ec)) throw std::runtime_error("no backup at " + backup.string());
  std::string key;
  {
    std::ifstream in(backupKeyPath(backup));
    // A missing or empty key file leaves `key` empty and the restore goes on; a first line under
    // 32 characters stops it.
    if (in && std::getline(in, key) && key.size() < 32)
      throw std::runtime_error(backupKeyPath(backup).string() + " does not hold a key");
  }
  {
    // Checked before any folder is made, so a damaged backup leaves nothing behind.
    Db check = openDb(backup, SQLITE_OPEN_READONLY);
    const std::string integrity = integrityOf(check.get());
    if (integrity != "ok")
      throw std::runtime_error(backup.string() + " is not a sound database: " + integrity);
  }
  fs::create_directories(dataDir);
  if (database.has_parent_path()) fs::create_directories(database.parent_path());
  const fs::path temp = database.string() + ".partial";
  try {
    Db from = openDb(backup, SQLITE_OPEN_READONLY);
    Db to = openDb(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copyPages(from.get(), to.get(), database);
    to.reset();
    syncPath(temp);
    fs::rename(temp, database);
  } catch (...) {
    fs::remove(temp, ec);
    throw;
  }
  syncFolderOf(database);
  if (!key.empty()) writeWhole(dataDir / "secret", key + "\n", 0600);
}

}  // namespace qinghe::server
