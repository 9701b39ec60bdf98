/*
 * Opens a SQLite database once to bring its schema up to date, then gives each caller of connect()
 * a connection of its own, all of them built on one shared set of store lists.
 */
#include "server/storage/sqlite/sqlite_storage.h"

#include <filesystem>

#include "server/storage/sql/sql_storage.h"
#include "server/storage/sqlite/sqlite_db.h"
#include "server/storage/sqlite/sqlite_migrations.h"

namespace qinghe::server {
namespace {

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {
    sqlite::Connection c(path_);
    sqlite::migrate(c);
    std::error_code ec;
    // Spellings such as a/../b.db and b.db resolve to one name here; if resolving fails, the path
    // is used as given.
    const auto canonical = std::filesystem::weakly_canonical(path_, ec);
    lists_ = StoreLists::of(ec ? path_ : canonical.string(),
                            [path = path_] { return std::make_unique<sqlite::Connection>(path); });
  }
  std::unique_ptr<Storage> connect() override {
    return makeSqlStorage(std::make_unique<sqlite::Connection>(path_), lists_);
  }

 private:
  std::string path_;
  std::shared_ptr<StoreLists> lists_;
};

}  // namespace

std::unique_ptr<Database> openSqliteDatabase(const std::string& path) {
  return std::make_unique<SqliteDatabase>(path);
}

}  // namespace qinghe::server
