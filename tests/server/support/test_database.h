#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "server/storage/sql_db.h"

namespace qinghe::server::test {

// True when the server tests run on a PostgreSQL cluster: QINGHE_TEST_POSTGRES holds its URL,
// or QINGHE_TEST_POSTGRES_FILE names a file holding it.
bool testOnPostgres();

// The URL of a fresh database for one test. On PostgreSQL a new database on the test cluster
// (named qh_ and a unique suffix, same host, port and user); else "sqlite:" + dir / name.
// Throws std::runtime_error when the cluster cannot be reached or the database not created.
std::string testDatabaseUrl(const std::filesystem::path& dir, const std::string& name);

// The PostgreSQL database of `url` on the test cluster refuses new sessions and ends those it
// has, as a stopped PostgreSQL would for this one database, until back() or the end of this
// object's life.
class DatabaseOutage {
 public:
  explicit DatabaseOutage(const std::string& url);
  ~DatabaseOutage() { back(); }
  DatabaseOutage(const DatabaseOutage&) = delete;
  DatabaseOutage& operator=(const DatabaseOutage&) = delete;
  void back();

 private:
  std::string name_;
  std::unique_ptr<sql::Connection> cluster_;
  bool down_ = true;
};

}  // namespace qinghe::server::test
