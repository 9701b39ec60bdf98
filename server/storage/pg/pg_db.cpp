/*
 * Runs SQL with named parameters on PostgreSQL through libpq. Connection::statement turns a SQL
 * text into a cached Statement by way of numberParameters; bound values are kept as text, the
 * first step executes and fetches the whole result, and further steps walk its rows. Work reaches
 * the server through Connection::open, which reconnects when needed and raises generation_, the
 * sign that prepared statements and history_ belong to an older session. A statement or exec that
 * finds the connection lost runs once more outside a transaction, while inside one the loss is an
 * error.
 */
#include "server/storage/pg/pg_db.h"

#include <utf8.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "server/http/problem_log.h"
#include "server/storage/pg/pg_connect.h"
#include "server/storage/storage.h"
#include "server/text/text_fold.h"

namespace qinghe::server::pg {
namespace {

// libpq gives a null connection when it cannot allocate one. Its messages end in a newline, which
// is cut so that they can stand inside a longer one.
std::string errorOf(PGconn* conn) {
  std::string message = conn ? PQerrorMessage(conn) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    message.pop_back();
  return message;
}

// The server's warnings (client_min_messages) as the lines of logProblem.
void logNotice(void*, const char* message) {
  std::string_view text = message;
  // The level is dropped because logProblem is given its own severity: "WARNING:  low space" is
  // logged as "PostgreSQL: low space".
  for (std::string_view prefix : {"WARNING:", "NOTICE:"}) {
    if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  }
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  logProblem(Severity::Warning, std::string("PostgreSQL: ") + std::string(text));
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Rewrites :name parameters as PostgreSQL's $n and appends each new name, colon included, to
// `names`. "a = :x AND b = :y OR c = :x" becomes "a = $1 AND b = $2 OR c = $1" with :x and :y in
// names. Names already in the list keep their numbers, and a colon before a digit, as in the slice
// [1:2], is left alone.
std::string numberParameters(std::string_view sql, std::vector<std::string>& names) {
  std::string out;
  out.reserve(sql.size());
  std::unordered_map<std::string, std::size_t> numbers;
  for (const auto& name : names)
    numbers.emplace(name, numbers.size());
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    // Quoted text is copied whole, so a colon in it starts no parameter. A doubled quote needs no
    // case of its own: 'it''s' is read as two quoted pieces side by side.
    if (c == '\'' || c == '"') {
      const std::size_t end = sql.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out.append("::");
      i += 2;
    } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1]) &&
               !(sql[i + 1] >= '0' && sql[i + 1] <= '9')) {
      std::size_t end = i + 1;
      while (end < sql.size() && isNameChar(sql[end]))
        ++end;
      std::string name(sql.substr(i, end - i));
      // names.size() is the index the name will have if it is new, so the map and the list stay in
      // step; the number in the SQL is one higher.
      auto [it, added] = numbers.emplace(name, names.size());
      if (added) names.push_back(name);
      out.append("$" + std::to_string(it->second + 1));
      i = end;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

Statement::Statement(Connection& c, std::string name, std::string sql,
                     std::vector<std::string> params)
    : c_(c),
      name_(std::move(name)),
      sql_(std::move(sql)),
      params_(std::move(params)),
      values_(params_.size()),
      bound_(params_.size(), false) {
  for (std::size_t i = 0; i < params_.size(); ++i)
    positions_.emplace(params_[i], static_cast<int>(i));
}

Statement::~Statement() {
  PQclear(result_);
}

int Statement::index(const char* name) const {
  const auto it = positions_.find(name);
  return it == positions_.end() ? -1 : it->second;
}

// A name the SQL does not contain is ignored, here and in the other overloads. index counts from 0
// and bindAt from 1.
sql::Statement& Statement::bind(const char* name, std::int64_t value) {
  if (int i = index(name); i >= 0) bindAt(i + 1, value);
  return *this;
}

sql::Statement& Statement::bind(const char* name, double value) {
  if (int i = index(name); i >= 0) bindAt(i + 1, value);
  return *this;
}

sql::Statement& Statement::bind(const char* name, std::string_view value) {
  if (int i = index(name); i >= 0) bindAt(i + 1, value);
  return *this;
}

sql::Statement& Statement::bindNull(const char* name) {
  if (int i = index(name); i >= 0) bindNullAt(i + 1);
  return *this;
}

// Positions run from 1 to the number of parameters, and others are ignored. The value is kept as
// text until execute sends it.
sql::Statement& Statement::bindAt(int position, std::int64_t value) {
  if (position < 1 || position > static_cast<int>(values_.size())) return *this;
  values_[position - 1] = std::to_string(value);
  bound_[position - 1] = true;
  return *this;
}

sql::Statement& Statement::bindAt(int position, double value) {
  if (position < 1 || position > static_cast<int>(values_.size())) return *this;
  char text[32];
  // The shortest text that reads back as the same double.
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  values_[position - 1] = ec == std::errc() ? std::string(text, end) : "NaN";
  bound_[position - 1] = true;
  return *this;
}

// PostgreSQL's text holds well-formed UTF-8 without NUL: ill-formed bytes and NUL become U+FFFD,
// as the answers' JSON shows such bytes anyway, so that a lookup finds nothing instead of failing.
sql::Statement& Statement::bindAt(int position, std::string_view value) {
  if (position < 1 || position > static_cast<int>(values_.size())) return *this;
  std::string& out = values_[position - 1];
  if (value.find('\0') == std::string_view::npos && isValidUtf8(value)) {
    out.assign(value);
  } else {
    std::string replaced;
    // NUL is valid UTF-8 and passes through replace_invalid, so the loop below replaces it in a
    // second pass.
    utf8::replace_invalid(value.begin(), value.end(), std::back_inserter(replaced));
    out.clear();
    for (char c : replaced) {
      if (c == '\0') {
        out += "\xEF\xBF\xBD";
      } else {
        out.push_back(c);
      }
    }
  }
  bound_[position - 1] = true;
  return *this;
}

// NULL is simply the unbound state: execute sends a null pointer for a parameter whose bound_ is
// false, whether it was set to NULL here or not bound at all.
sql::Statement& Statement::bindNullAt(int position) {
  if (position >= 1 && position <= static_cast<int>(bound_.size())) bound_[position - 1] = false;
  return *this;
}

// result_ tells whether the statement has run. The first call executes it and moves row_ from -1
// to 0; later calls only advance, and calls past the last row keep answering false without running
// it again. Running it anew takes a reset, after which the parameters must be bound again.
bool Statement::step() {
  if (!result_) {
    execute();
    // The server dropped an idle connection: once more on a new one.
    if (!c_.inTransaction_ && PQstatus(c_.conn_) == CONNECTION_BAD) {
      PQclear(result_);
      result_ = nullptr;
      // open, called from execute, makes the new connection and raises generation_, so the
      // statement is prepared there before it runs.
      execute();
    }
    const auto status = PQresultStatus(result_);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      std::string message = PQresultErrorMessage(result_);
      while (!message.empty() && message.back() == '\n')
        message.pop_back();
      PQclear(result_);
      result_ = nullptr;
      throw StorageError("step: " + message);
    }
    rows_ = PQntuples(result_);
    row_ = -1;
    const char* affected = PQcmdTuples(result_);
    // PQcmdTuples gives the count as text, "3" after an update of three rows, and an empty text
    // for commands that have none.
    changes_ = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
  }
  return ++row_ < rows_;
}

void Statement::execute() {
  PGconn* conn = c_.open();
  // A prepared statement lives in one server session, so after a reconnect the generations differ
  // and it is prepared again under the same name.
  if (preparedOn_ != c_.generation_) {
    PGresult* prepared = PQprepare(conn, name_.c_str(), sql_.c_str(), 0, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    // A lost connection shows in the execution that follows, which may try again.
    if (!ok && PQstatus(conn) != CONNECTION_BAD) throw StorageError("prepare: " + errorOf(conn));
    if (ok) preparedOn_ = c_.generation_;
  }
  std::vector<const char*> values(params_.size());
  for (std::size_t i = 0; i < params_.size(); ++i)
    values[i] = bound_[i] ? values_[i].c_str() : nullptr;
  // Without lengths and formats the values go as NUL-terminated text, which is why bindAt must
  // leave no NUL in them. The last 0 asks for results as text, which the getters parse.
  result_ = PQexecPrepared(conn, name_.c_str(), static_cast<int>(values.size()), values.data(),
                           nullptr, nullptr, 0);
}

void Statement::reset() {
  PQclear(result_);
  result_ = nullptr;
  rows_ = 0;
  row_ = -1;
  bound_.assign(bound_.size(), false);
}

// The one check behind the getters: null for an SQL NULL, and also before the first step, after
// the last row or for a column out of range. integer and real then answer 0, text an empty string
// and isNull true.
const char* Statement::value(int column) const {
  if (!result_ || row_ < 0 || row_ >= rows_ || column < 0 || column >= PQnfields(result_))
    return nullptr;
  if (PQgetisnull(result_, row_, column)) return nullptr;
  return PQgetvalue(result_, row_, column);
}

std::int64_t Statement::integer(int column) const {
  const char* v = value(column);
  if (!v) return 0;
  // PostgreSQL writes booleans as t and f; f needs no case, as strtoll reads it as 0.
  if (v[0] == 't' && v[1] == '\0') return 1;  // a boolean
  return std::strtoll(v, nullptr, 10);
}

double Statement::real(int column) const {
  const char* v = value(column);
  return v ? std::strtod(v, nullptr) : 0.0;
}

std::string Statement::text(int column) const {
  const char* v = value(column);
  if (!v) return {};
  return std::string(v, static_cast<std::size_t>(PQgetlength(result_, row_, column)));
}

bool Statement::isNull(int column) const {
  return value(column) == nullptr;
}

// Connects at once, so a server that cannot be reached makes the constructor throw.
Connection::Connection(const std::string& url, std::shared_ptr<ConnectGate> gate)
    : url_(url), gate_(std::move(gate)) {
  open();
}

Connection::~Connection() {
  cache_.clear();
  PQfinish(conn_);
}

PGconn* Connection::open() {
  // PQstatus knows only what libpq has noticed: a connection the server dropped while idle still
  // looks good here until it is used, hence the second attempts in Statement::step and exec.
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return conn_;
  // A new session would not have the transaction's earlier work, so carrying on there would apply
  // only part of it.
  if (inTransaction_) throw StorageError("the connection to PostgreSQL was lost in a transaction");
  PQfinish(conn_);
  conn_ = nullptr;
  // Once mayTry has said yes, failed or reached must follow on each path; otherwise trying_ would
  // stay set and shut out the other connections while the gate is down.
  if (std::string why; gate_ && !gate_->mayTry(why))
    throw StorageError("cannot connect to PostgreSQL (trying again shortly): " + why);
  const auto start = std::chrono::steady_clock::now();
  conn_ = connectWithLimits(url_);
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string message = errorOf(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    if (gate_) gate_->failed(message, std::chrono::steady_clock::now() - start);
    throw StorageError("cannot connect to PostgreSQL: " + message);
  }
  if (gate_) gate_->reached();
  // Makes the statements prepared on the old session, and history_, count as out of date.
  ++generation_;
  PQsetNoticeProcessor(conn_, logNotice, nullptr);
  PGresult* r = PQexec(conn_, kSessionSetup);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!ok) throw StorageError("cannot set up the PostgreSQL session: " + errorOf(conn_));
  return conn_;
}

void Connection::begin() {
  start("BEGIN");
  writing_ = true;
}

// Under REPEATABLE READ the statements of the transaction see one snapshot, so several queries
// agree with each other.
void Connection::beginRead() {
  start("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  writing_ = false;
}

void Connection::start(const char* sql) {
  exec(sql);
  // Set only after the statement succeeded: exec may thus repeat a BEGIN on a new connection, and
  // a failed one leaves no transaction marked as open.
  inTransaction_ = true;
}

// The tables of a large write grow inside its transaction: a plan made for every value, and
// cached, would keep the sizes they had when it was made (a scan of a table that was empty).
void Connection::bulkWrite(bool on) {
  // exec also reads bulk_ at COMMIT: a bulk write commits without the kCommitWait limit, so the
  // mode has to last until the commit is done.
  bulk_ = on;
  try {
    exec(on ? "SET plan_cache_mode = force_custom_plan" : "RESET plan_cache_mode");
  } catch (const StorageError&) {
    // Only a failure to turn the mode on reaches the caller; a failed RESET is dropped.
    if (on) throw;
  }
}

void Connection::exec(const std::string& sql) {
  const bool ends = sql == "COMMIT" || sql == "ROLLBACK";
  // Must come before open: on a new session, PostgreSQL would answer a COMMIT without a
  // transaction with only a warning, and lost work would pass for committed.
  if (ends && inTransaction_ && PQstatus(conn_) != CONNECTION_OK) {
    inTransaction_ = false;
    if (sql == "ROLLBACK") return;  // the server rolled it back when the connection went
    throw StorageError("the connection to PostgreSQL was lost in a transaction");
  }
  // After a COMMIT that failed the transaction is over, whatever became of it.
  if (sql == "ROLLBACK" && !inTransaction_) return;
  // Cleared before the command is sent, so that a ROLLBACK after a failed COMMIT returns above
  // without reaching the server.
  if (ends) inTransaction_ = false;
  PGconn* conn = open();
  // The commit of an ordinary write waits for the synchronous standbys within kCommitWait.
  bool unconfirmed = false;
  PGresult* r = sql == "COMMIT" && writing_ && !bulk_
                    ? execWithin(conn, "COMMIT", kCommitWait, unconfirmed)
                    : PQexec(conn, sql.c_str());
  // COMMIT and ROLLBACK are not repeated, since a new session has no transaction for them to end.
  // BEGIN may be, as inTransaction_ is not yet set while it runs.
  if (!ends && !inTransaction_ && PQstatus(conn) == CONNECTION_BAD) {
    PQclear(r);  // the server dropped an idle connection: once more on a new one
    conn = open();
    r = PQexec(conn, sql.c_str());
  }
  const auto status = PQresultStatus(r);
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  // COMMIT of a failed transaction rolls it back and says so.
  const bool committed = ok && sql == "COMMIT" && std::strcmp(PQcmdStatus(r), "COMMIT") == 0;
  std::string message = ok ? "" : PQresultErrorMessage(r);
  PQclear(r);
  if (!ok) {
    while (!message.empty() && message.back() == '\n')
      message.pop_back();
    throw StorageError("exec: " + message);
  }
  if (sql == "COMMIT" && !committed) throw StorageError("the transaction was rolled back");
  // A read transaction's commit changes nothing the lists hold.
  if (committed && writing_ && commits_) commits_->fetch_add(1);
  // Thrown only after commits_ has been raised: the rows are committed on this server and visible,
  // even though the caller gets an error.
  if (committed && unconfirmed)
    throw StorageError("the synchronous standbys did not confirm the commit in time");
}

// A WAL file's name begins with the timeline's eight hex digits; a promotion starts a new one.
std::string Connection::history() {
  open();
  if (historyOf_ != generation_) {
    // The WAL functions raise an error on a server in recovery, so the CASE answers an empty text
    // there and does not call them.
    auto q = prepare(
        "SELECT CASE WHEN pg_is_in_recovery() THEN '' "
        "ELSE substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8) END");
    history_ = q->step() ? q->text(0) : "";
    historyOf_ = generation_;
  }
  return history_;
}

// `rows` is text as CopyRows builds it and `target` a table, with its columns if wanted, placed as
// it stands in the SQL. A lost connection is not retried here; it ends in a StorageError.
void Connection::copy(const std::string& target, std::string_view rows) {
  PGconn* conn = open();
  PGresult* r = PQexec(conn, ("COPY " + target + " FROM STDIN").c_str());
  if (PQresultStatus(r) != PGRES_COPY_IN) {
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    while (!message.empty() && message.back() == '\n')
      message.pop_back();
    throw StorageError("copy: " + message);
  }
  PQclear(r);
  constexpr std::size_t kPiece = 1 << 20;
  bool sent = true;
  // The pieces of 1 MiB may end in the middle of a row, as COPY reads them as one stream, and each
  // size fits the int that libpq takes.
  for (std::size_t at = 0; sent && at < rows.size(); at += kPiece) {
    const std::size_t size = std::min(kPiece, rows.size() - at);
    sent = PQputCopyData(conn, rows.data() + at, static_cast<int>(size)) == 1;
  }
  std::string message;
  if (!sent) message = errorOf(conn);
  // Ending with an error text makes the server fail the COPY, so rows sent before the break are
  // not kept. message holds the first failure, and later ones do not overwrite it.
  if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") != 1 && message.empty())
    message = errorOf(conn);
  // The statement's result, then the end of the results.
  while (PGresult* result = PQgetResult(conn)) {
    const auto status = PQresultStatus(result);
    // Without this break the loop would not end, because libpq keeps giving PGRES_COPY_IN while
    // the COPY is open.
    if (status == PGRES_COPY_IN) {  // the end could not be sent: the connection is broken
      PQclear(result);
      if (message.empty()) message = "the COPY could not be ended";
      break;
    }
    if (status != PGRES_COMMAND_OK && message.empty()) {
      message = PQresultErrorMessage(result);
      while (!message.empty() && message.back() == '\n')
        message.pop_back();
      if (message.empty()) message = "the COPY failed";
    }
    PQclear(result);
  }
  if (!message.empty()) throw StorageError("copy: " + message);
}

// One Statement per SQL text, so asking for the same text again resets the one handed out before,
// with its rows and bound values. A caller must finish reading before the same SQL is used again
// on this connection.
sql::Statement& Connection::statement(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    std::vector<std::string> names;
    std::string numbered = numberParameters(sql, names);
    // The name comes from the cache's size before the insertion, so the first statement is q1 and
    // the next q2.
    auto statement = std::make_unique<Statement>(*this, "q" + std::to_string(cache_.size() + 1),
                                                 std::move(numbered), std::move(names));
    it = cache_.emplace(sql, std::move(statement)).first;
  } else {
    it->second->reset();
  }
  return *it->second;
}

}  // namespace qinghe::server::pg
