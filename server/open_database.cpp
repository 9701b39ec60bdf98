/*
 * Picks the storage backend from the form of the URL; a form that neither backend takes ends in
 * StorageError.
 */
#include <string_view>

#include "server/pg_storage.h"
#include "server/sqlite_storage.h"
#include "server/storage.h"

namespace qinghe::server {

std::unique_ptr<Database> openDatabase(const std::string& url) {
  constexpr std::string_view kSqlite = "sqlite:";
  // A bare "sqlite:" names no file, so it is not opened here.
  if (url.rfind(kSqlite, 0) == 0 && url.size() > kSqlite.size()) {
    return openSqliteDatabase(url.substr(kSqlite.size()));
  }
  if (isPostgresUrl(url)) return openPostgresDatabase(url);
  throw StorageError("unsupported database URL \"" + url +
                     "\" (expected sqlite:PATH or postgresql://USER@HOST:PORT/DB)");
}

}  // namespace qinghe::server
