#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/storage/sql_db.h"

namespace qinghe::server::pg {

class Connection;

// A statement prepared once on its connection; values travel as text parameters ($1, $2, …,
// one per distinct name) and the server gives them the types their places in the SQL ask for.
class Statement final : public sql::Statement {
 public:
  Statement(Connection& c, std::string name, std::string sql, std::vector<std::string> params);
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
  sql::Statement& bindNullAt(int position) override;

  // The first step sends the statement and reads its whole result.
  bool step() override;
  void reset() override;
  std::int64_t changes() const override { return changes_; }

  std::int64_t integer(int column) const override;
  double real(int column) const override;
  std::string text(int column) const override;
  bool isNull(int column) const override;

 private:
  int index(const char* name) const;
  const char* value(int column) const;
  // Sends the statement (preparing it first on a new connection); leaves the result in result_.
  void execute();

  Connection& c_;
  std::string name_;
  std::string sql_;                  // with $n parameters
  std::uint64_t preparedOn_ = 0;     // the connection's generation it was prepared on
  std::vector<std::string> params_;  // the parameter names, $1 first
  std::unordered_map<std::string, int> positions_;  // of each name, from 0
  std::vector<std::string> values_;
  std::vector<bool> bound_;
  PGresult* result_ = nullptr;
  int rows_ = 0;
  int row_ = -1;
  std::int64_t changes_ = 0;
};

class ConnectGate;

// One PostgreSQL connection (a libpq URL or key=value string), in UTF-8, with
// synchronous_commit on: a commit has reached the disk when it returns. Connections that share
// a `gate` wait out one failed attempt to reach the server together (ConnectGate).
class Connection final : public sql::Connection {
 public:
  explicit Connection(const std::string& url, std::shared_ptr<ConnectGate> gate = nullptr);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const std::string& sql) override;
  sql::Dialect dialect() const override { return sql::Dialect::Postgres; }
  void begin() override;
  void beginRead() override;
  void watchCommits(std::atomic<std::uint64_t>* commits) override { commits_ = commits; }
  void unwatchCommits() override { commits_ = nullptr; }
  void bulkWrite(bool on) override;
  // The timeline of the server of this session, read once a session; empty on a standby.
  std::string history() override;
  bool copies() const override { return true; }
  // Sends `rows` with PQputCopyData, a piece at a time, and waits for the statement's result.
  void copy(const std::string& target, std::string_view rows) override;

 protected:
  sql::Statement& statement(const std::string& sql) override;

 private:
  friend class Statement;
  // The open connection; connects again (a new generation, whose statements are prepared
  // anew) when the server dropped it outside a transaction. Inside one it throws: the
  // transaction is lost, and the rest of it must not run outside it.
  PGconn* open();
  void start(const char* sql);

  std::string url_;
  std::shared_ptr<ConnectGate> gate_;
  PGconn* conn_ = nullptr;
  std::uint64_t generation_ = 1;
  bool inTransaction_ = false;  // from BEGIN until COMMIT or ROLLBACK was sent
  bool writing_ = true;         // the transaction may write (autocommit statements may too)
  bool bulk_ = false;           // a large write (bulkWrite): its commit may take long
  std::map<std::string, std::unique_ptr<Statement>> cache_;
  std::atomic<std::uint64_t>* commits_ = nullptr;
  std::string history_;
  std::uint64_t historyOf_ = 0;  // the generation history_ was read on
};

// `sql` with each :name parameter replaced by $n; `names` receives the names, $1 first. Text in
// quotes, quoted identifiers and `::` casts are left alone.
std::string numberParameters(std::string_view sql, std::vector<std::string>& names);

}  // namespace qinghe::server::pg
