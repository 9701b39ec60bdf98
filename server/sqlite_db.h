#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::server::sqlite {

// A prepared statement; values are bound by name (":lat") or position, never spliced into SQL.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binders ignore names that the statement does not use.
  Statement& bind(const char* name, std::int64_t value);
  Statement& bind(const char* name, int value) { return bind(name, std::int64_t{value}); }
  Statement& bind(const char* name, double value);
  Statement& bind(const char* name, std::string_view value);
  Statement& bind(const char* name, const std::string& value) {
    return bind(name, std::string_view(value));
  }
  Statement& bind(const char* name, const char* value) {
    return bind(name, std::string_view(value));
  }
  Statement& bindNull(const char* name);

  // Advances to the next row; false when done. Throws StorageError on failure.
  bool step();
  // Runs a statement that returns no rows.
  void run();
  void reset();

  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  bool isNull(int column) const;

 private:
  int index(const char* name) const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// One SQLite connection with the settings every connection uses: WAL, synchronous=FULL, a busy
// time-out, foreign keys, and the qh_distance function. Caches its prepared statements.
class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A cached statement for `sql`; it is reset (bindings cleared, snapshot released) when the
  // returned handle goes out of scope.
  class Use {
   public:
    explicit Use(Statement& s) : s_(s) {}
    ~Use() { s_.reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    Statement* operator->() const { return &s_; }
    Statement& operator*() const { return s_; }

   private:
    Statement& s_;
  };
  Use prepare(const std::string& sql);
  // Runs SQL without parameters (schema, pragmas, transaction control).
  void exec(const std::string& sql);
  std::int64_t lastInsertId() const;
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<Statement>> cache_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& c_;
  bool done_ = false;
};

// For one large transaction on `c`: a page cache of up to 256 MiB, so that the pages it writes
// stay in memory until the commit instead of being spilled to the WAL and read back. Durability
// is unchanged. The previous cache size comes back on destruction.
class BulkWrite {
 public:
  explicit BulkWrite(Connection& c);
  ~BulkWrite();
  BulkWrite(const BulkWrite&) = delete;
  BulkWrite& operator=(const BulkWrite&) = delete;

 private:
  Connection& c_;
  std::int64_t before_ = 0;
};

// A list of texts as a column stores it: a JSON array of strings.
std::string jsonList(const std::vector<std::string>& items);
// The strings of such a column; anything else in it (bad JSON, other values) is left out.
std::vector<std::string> listFromJson(const std::string& text);

}  // namespace qinghe::server::sqlite
