/*
 * Chooses SQLite or PostgreSQL by the URL and opens it, either as a full Database or, through
 * connectSql, as a bare SQL connection.
 */
#include <string_view>

#include "server/storage/open/sql_open.h"
#include "server/storage/pg/pg_db.h"
#include "server/storage/pg/pg_storage.h"
#include "server/storage/sqlite/sqlite_db.h"
#include "server/storage/sqlite/sqlite_storage.h"
#include "server/storage/storage.h"

namespace qinghe::server {
namespace {

constexpr std::string_view kSqlite = "sqlite:";

}  // namespace

std::unique_ptr<Database> openDatabase(const std::string& url) {
  // The prefix with no path after it is not taken as SQLite.
  if (url.rfind(kSqlite, 0) == 0 && url.size() > kSqlite.size()) {
    return openSqliteDatabase(url.substr(kSqlite.size()));
  }
  if (isPostgresUrl(url)) return openPostgresDatabase(url);
  throw StorageError("unsupported database URL \"" + url +
                     "\" (expected sqlite:PATH or postgresql://USER@HOST:PORT/DB)");
}

std::unique_ptr<sql::Connection> connectSql(const std::string& url) {
  // The Database is dropped at once: opening it updates the schema and throws for an unsupported
  // URL, so the substr below can count on the sqlite: prefix.
  openDatabase(url);
  if (isPostgresUrl(url)) return std::make_unique<pg::Connection>(url);
  return std::make_unique<sqlite::Connection>(url.substr(kSqlite.size()));
}

}  // namespace qinghe::server
