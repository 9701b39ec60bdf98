#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::server::sql {

// The databases the storage speaks to. The storage's SQL is written once for both; where they
// differ it asks its connection (forUpdate, beginRead).
enum class Dialect { Sqlite, Postgres };

// A prepared statement; values are bound by name (":lat"), never spliced into SQL.
class Statement {
 public:
  virtual ~Statement() = default;

  // Binders ignore names that the statement does not use.
  virtual Statement& bind(const char* name, std::int64_t value) = 0;
  Statement& bind(const char* name, int value) { return bind(name, std::int64_t{value}); }
  virtual Statement& bind(const char* name, double value) = 0;
  virtual Statement& bind(const char* name, std::string_view value) = 0;
  Statement& bind(const char* name, const std::string& value) {
    return bind(name, std::string_view(value));
  }
  Statement& bind(const char* name, const char* value) {
    return bind(name, std::string_view(value));
  }
  virtual Statement& bindNull(const char* name) = 0;
  // By position: the n-th distinct name of the SQL, from 1 (for statements of many values).
  virtual Statement& bindAt(int position, std::int64_t value) = 0;
  virtual Statement& bindAt(int position, double value) = 0;
  virtual Statement& bindAt(int position, std::string_view value) = 0;
  Statement& bindAt(int position, const std::string& value) {
    return bindAt(position, std::string_view(value));
  }
  virtual Statement& bindNullAt(int position) = 0;
  // As bindAt, for text that stays as it is until the statement is reset: where the database
  // can, it reads the text in place instead of copying it.
  virtual Statement& bindKeptAt(int position, std::string_view value) {
    return bindAt(position, value);
  }

  // Advances to the next row; false when done. Throws StorageError on failure.
  virtual bool step() = 0;
  // Runs a statement that returns no rows.
  void run() {
    while (step()) {
    }
    reset();
  }
  // Releases the result and clears the bindings.
  virtual void reset() = 0;
  // Rows changed by the statement, once it has run.
  virtual std::int64_t changes() const = 0;

  virtual std::int64_t integer(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual bool isNull(int column) const = 0;
};

// One connection, used by one thread at a time. Caches its prepared statements.
class Connection {
 public:
  virtual ~Connection() = default;

  // A cached statement for `sql`; it is reset when the returned handle goes out of scope.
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
  Use prepare(const std::string& sql) { return Use(statement(sql)); }

  // Runs SQL without parameters (schema, transaction control).
  virtual void exec(const std::string& sql) = 0;
  virtual Dialect dialect() const = 0;

  // A write transaction: on SQLite it takes the write lock at once.
  virtual void begin() = 0;
  // A read-only transaction whose statements all see one state of the database.
  virtual void beginRead() = 0;
  void commit() { exec("COMMIT"); }
  void rollback() { exec("ROLLBACK"); }

  // " FOR UPDATE" where a select can lock the rows it reads (PostgreSQL), else "". Writes that
  // read a row and then change what depends on it lock it first, so two processes cannot
  // interleave.
  const char* forUpdate() const { return dialect() == Dialect::Postgres ? " FOR UPDATE" : ""; }

  // Adds one to `*commits` after every commit of a write on this connection until unwatched;
  // `commits` must outlive the watch.
  virtual void watchCommits(std::atomic<std::uint64_t>* commits) = 0;
  virtual void unwatchCommits() = 0;

  // For one large write transaction: keep what it writes in memory until the commit where the
  // database can. Durability is unchanged.
  virtual void bulkWrite(bool on) = 0;

  // Names the line of history of the database this connection reads: it changes when a standby
  // was promoted in place of the server read before (PostgreSQL's timeline), whose last writes
  // it may not hold. Empty where it cannot change.
  virtual std::string history() { return {}; }

  // Whether copy loads rows on this database (PostgreSQL).
  virtual bool copies() const { return false; }
  // Loads `rows` (sql::CopyRows' data) into `target`, a table with its columns in parentheses,
  // in one COPY statement. Throws StorageError where the database takes no COPY.
  virtual void copy(const std::string& target, std::string_view rows);

 protected:
  virtual Statement& statement(const std::string& sql) = 0;
};

// A write transaction; rolled back unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    c_.commit();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

// A read transaction: what it reads is one state of the database.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& c) : c_(c) { c_.beginRead(); }
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& c_;
};

// For one large transaction on `c` (see Connection::bulkWrite).
class BulkWrite {
 public:
  explicit BulkWrite(Connection& c) : c_(c) { c_.bulkWrite(true); }
  ~BulkWrite() { c_.bulkWrite(false); }
  BulkWrite(const BulkWrite&) = delete;
  BulkWrite& operator=(const BulkWrite&) = delete;

 private:
  Connection& c_;
};

// Statements over a list of rows, such as "INSERT ... VALUES (...), (...)": `head`, then groups
// of `width` parameters (:v1, :v2, … throughout, so that they bind by position, row after row),
// in parentheses when `parens`, then `tail`. Each statement takes a power of two of rows, at
// most `maxRows` (a power of two), so that few distinct statements are prepared.
class RowsSql {
 public:
  static constexpr int kMaxRows = 128;

  RowsSql(std::string head, int width, std::string tail, bool parens = true,
          int maxRows = kMaxRows);

  // The SQL of `rows` rows; made once for each count.
  const std::string& operator()(int rows);
  int width() const { return width_; }

  // The rows of the next statement when `left` rows are left.
  int rowsFor(std::size_t left) const;

 private:
  std::string head_;
  int width_;
  std::string tail_;
  bool parens_;
  int maxRows_;
  std::vector<std::string> made_;  // by log2 of the row count
};

// Runs statements of `sql` on `c` over `count` rows: bind(statement, row, position) binds the
// values of `row` from `position` on; read(statement) sees each row a statement gives back.
template <typename Bind, typename Read>
void eachRows(Connection& c, RowsSql& sql, std::size_t count, Bind bind, Read read) {
  for (std::size_t done = 0; done < count;) {
    const int rows = sql.rowsFor(count - done);
    auto q = c.prepare(sql(rows));
    for (int k = 0; k < rows; ++k)
      bind(*q, done + static_cast<std::size_t>(k), 1 + k * sql.width());
    while (q->step())
      read(*q);
    done += static_cast<std::size_t>(rows);
  }
}

// A list of texts as a column stores it: a JSON array of strings.
std::string jsonList(const std::vector<std::string>& items);
// The strings of such a column; anything else in it (bad JSON, other values) is left out.
std::vector<std::string> listFromJson(const std::string& text);

}  // namespace qinghe::server::sql
