#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage/sql_db.h"

namespace qinghe::server::sqlite {

// A prepared SQLite statement.
class Statement final : public sql::Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement() override;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  using sql::Statement::bind;
  sql::Statement& bind(const char* name, std::int64_t value) override;
  sql::Statement& bind(const char* name, double value) override;
  sql::Statement& bind(const char* name, std::string_view value) override;
  sql::Statement& bindNull(const char* name) override;
  using sql::Statement::bindAt;
  sql::Statement& bindAt(int position, std::int64_t value) override;
  sql::Statement& bindAt(int position, double value) override;
  sql::Statement& bindAt(int position, std::string_view value) override;
  sql::Statement& bindKeptAt(int position, std::string_view value) override;
  sql::Statement& bindNullAt(int position) override;

  bool step() override;
  void reset() override;
  std::int64_t changes() const override { return changes_; }

  std::int64_t integer(int column) const override;
  double real(int column) const override;
  std::string text(int column) const override;
  bool isNull(int column) const override;

 private:
  int index(const char* name) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::int64_t changes_ = 0;
};

// One SQLite connection with the settings every connection uses: WAL, synchronous=FULL, a busy
// time-out, foreign keys, and the functions qh_distance, qh_digits and greatest (the largest of
// its arguments that are not null, as PostgreSQL's).
class Connection final : public sql::Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const std::string& sql) override;
  sql::Dialect dialect() const override { return sql::Dialect::Sqlite; }
  void begin() override { exec("BEGIN IMMEDIATE"); }
  void beginRead() override { exec("BEGIN"); }
  // Also checkpoints at 1000 pages, as SQLite's own hook does.
  void watchCommits(std::atomic<std::uint64_t>* commits) override;
  void unwatchCommits() override;
  // A page cache of up to 256 MiB, so that the pages a transaction writes stay in memory until
  // the commit instead of being spilled to the WAL and read back.
  void bulkWrite(bool on) override;

  sqlite3* handle() const { return db_; }

 protected:
  sql::Statement& statement(const std::string& sql) override;

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<Statement>> cache_;
  std::int64_t cacheSizeBefore_ = -2000;
};

using sql::BulkWrite;
using sql::jsonList;
using sql::listFromJson;
using sql::Transaction;

}  // namespace qinghe::server::sqlite
