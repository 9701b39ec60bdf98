#include "server/storage/sqlite/sqlite_db.h"

#include "server/geo/geo.h"
#include "server/storage/storage.h"

namespace qinghe::server::sqlite {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  // The message describes the latest call on the connection, so call this before making another
  // one on it.
  throw StorageError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// qh_distance(lat1, lon1, lat2, lon2): whole metres on the sphere.
void distanceFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 4) return sqlite3_result_null(ctx);
  for (int i = 0; i < 4; ++i) {
    // SQLite reads a null as 0.0, which would otherwise yield a distance from a real point on the
    // equator or prime meridian.
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  sqlite3_result_int64(
      ctx, distanceMetres(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1]),
                          sqlite3_value_double(argv[2]), sqlite3_value_double(argv[3])));
}

// qh_digits(text): the ASCII digits of the text, in order.
void digitsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // The text is fetched before its size, as fetching may convert the value and change its byte
  // count.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int size = sqlite3_value_bytes(argv[0]);
  std::string digits;
  for (int i = 0; i < size; ++i) {
    // Bytes of multi-byte UTF-8 characters are all above the ASCII range, so they never match;
    // "+12 (3)4" gives "1234".
    if (text[i] >= '0' && text[i] <= '9') digits.push_back(text[i]);
  }
  sqlite3_result_text(ctx, digits.data(), static_cast<int>(digits.size()), SQLITE_TRANSIENT);
}

// greatest(a, ...): the largest argument that is not null; null when all are.
void greatestFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int best = -1;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) continue;
    // For (3, null, 7) best goes from 0 to 2. The strict comparison keeps the first of equal
    // arguments, and the winner is returned with its own type.
    if (best < 0 || sqlite3_value_int64(argv[i]) > sqlite3_value_int64(argv[best])) best = i;
  }
  if (best < 0) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, argv[best]);
}

// After each commit in WAL mode: counts it and checkpoints at 1000 pages, as SQLite's own hook.
int committed(void* commits, sqlite3* db, const char* name, int pages) {
  static_cast<std::atomic<std::uint64_t>*>(commits)->fetch_add(1);
  if (pages >= 1000) {
    // A passive checkpoint does not wait for readers. Its result is dropped because the commit
    // already stands, and a later commit that finds the log still long tries again.
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

}  // namespace

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  // The persistent flag tells SQLite that the statement will be kept for long, as the cache does.
  if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt_, nullptr) != SQLITE_OK) {
    fail(db, "prepare");
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

int Statement::index(const char* name) const {
  return sqlite3_bind_parameter_index(stmt_, name);
}

sql::Statement& Statement::bind(const char* name, std::int64_t value) {
  // Index 0 means that the SQL has no such name, so the value is skipped.
  if (int i = index(name); i > 0) bindAt(i, value);
  return *this;
}

sql::Statement& Statement::bind(const char* name, double value) {
  if (int i = index(name); i > 0) bindAt(i, value);
  return *this;
}

sql::Statement& Statement::bind(const char* name, std::string_view value) {
  if (int i = index(name); i > 0) bindAt(i, value);
  return *this;
}

sql::Statement& Statement::bindNull(const char* name) {
  if (int i = index(name); i > 0) bindNullAt(i);
  return *this;
}

sql::Statement& Statement::bindAt(int position, std::int64_t value) {
  sqlite3_bind_int64(stmt_, position, value);
  return *this;
}

sql::Statement& Statement::bindAt(int position, double value) {
  sqlite3_bind_double(stmt_, position, value);
  return *this;
}

sql::Statement& Statement::bindAt(int position, std::string_view value) {
  // SQLite takes its own copy here, so the caller's text may go away right after the call.
  sqlite3_bind_text(stmt_, position, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

sql::Statement& Statement::bindKeptAt(int position, std::string_view value) {
  // No copy is made: SQLite reads the caller's memory while stepping, so the text must stay
  // unchanged until reset() clears the binding.
  sqlite3_bind_text(stmt_, position, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  return *this;
}

sql::Statement& Statement::bindNullAt(int position) {
  sqlite3_bind_null(stmt_, position);
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    // Saved now because the count belongs to the connection, and a later write through another
    // statement would replace it.
    changes_ = sqlite3_changes(db_);
    return false;
  }
  // Copied before the reset, which is itself a call on the connection and may replace the message.
  std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(stmt_);
  throw StorageError("step: " + message);
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // A reset alone keeps the bound values; without this the next user of the cached statement could
  // run with old ones, or with pointers to text that is gone.
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}
double Statement::real(int column) const {
  return sqlite3_column_double(stmt_, column);
}
bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  // SQL null reads as an empty string; isNull tells the two apart.
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

Connection::Connection(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which carries the message and must be closed here,
    // since the destructor does not run when the constructor throws.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError("cannot open database " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  sqlite3_extended_result_codes(db_, 1);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=FULL");
  // SQLite keeps this setting per connection, so it is made on each open.
  exec("PRAGMA foreign_keys=ON");
  if (sqlite3_create_function_v2(db_, "qh_distance", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 &distanceFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db_, "qh_digits", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 &digitsFunction, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db_, "greatest", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 &greatestFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail(db_, "create function");
  }
}

Connection::~Connection() {
  // The statements must be finalized first: sqlite3_close refuses to close a connection that still
  // has some.
  cache_.clear();
  sqlite3_close(db_);
}

sql::Statement& Connection::statement(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    it = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
  } else {
    // Handles for the same SQL share one statement, so preparing it again while an earlier handle
    // is still reading discards that handle's progress.
    it->second->reset();
  }
  return *it->second;
}

void Connection::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw StorageError("exec: " + message);
  }
}

void Connection::watchCommits(std::atomic<std::uint64_t>* commits) {
  // A connection has one WAL hook, and this replaces the one behind automatic checkpoints; that is
  // why committed() checkpoints itself.
  sqlite3_wal_hook(db_, &committed, commits);
}

void Connection::unwatchCommits() {
  // Turning automatic checkpoints back on installs SQLite's own hook over ours, so the counter is
  // no longer touched.
  sqlite3_wal_autocheckpoint(db_, 1000);
}

void Connection::bulkWrite(bool on) {
  if (on) {
    {
      // The inner scope resets the query before the cache size changes.
      auto q = prepare("PRAGMA cache_size");
      cacheSizeBefore_ = q->step() ? q->integer(0) : -2000;
    }
    // A negative size is in KiB, so this allows 256 MiB of pages.
    exec("PRAGMA cache_size = -262144");
    // The statement journals stay in memory instead of spilling to a temporary file, which
    // every later statement of the transaction would then write through.
    exec("PRAGMA temp_store = MEMORY");
  } else {
    // BulkWrite calls this from its destructor, where an exception would end the program.
    try {
      exec("PRAGMA temp_store = DEFAULT");
      exec("PRAGMA cache_size = " + std::to_string(cacheSizeBefore_));
    } catch (const StorageError&) {
    }
  }
}

}  // namespace qinghe::server::sqlite
