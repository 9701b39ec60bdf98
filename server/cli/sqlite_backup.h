#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qinghe::server {

// The file beside a backup that holds the page-token key: FILE.key.
std::filesystem::path backupKeyPath(const std::filesystem::path& backup);

// Writes a copy of the SQLite database at `database` to `backup` while other connections read
// and write it, with SQLite's online backup API in one step: the copy is the database as one
// read transaction saw it. Writes `key` (the page-token key) to FILE.key, mode 0600. Both are
// written beside their names and renamed when whole and synced, so a failed backup leaves no
// file that looks whole. Returns the pages copied. Throws std::runtime_error.
std::int64_t backupSqlite(const std::filesystem::path& database, const std::string& key,
                          const std::filesystem::path& backup);

// Checks `backup` with PRAGMA integrity_check and copies it to `database`, and FILE.key to
// `dataDir`/secret. `dataDir` must be missing or empty, and `database` missing: else
// std::invalid_argument, before anything is written. Without FILE.key a new key is made at the
// next start (page tokens issued before no longer read). Throws std::runtime_error on a bad
// backup or a failed write.
void restoreSqlite(const std::filesystem::path& backup, const std::filesystem::path& database,
                   const std::filesystem::path& dataDir);

}  // namespace qinghe::server
