/*
 * Moves the rows of the tables listed in tables() from one database to another over two plain
 * connections. For each table one column list builds both the SELECT on the source and the
 * many-row INSERT on the target; rows wait in pending as variants, and flush writes them in
 * batches. One read transaction spans the SELECTs and one write transaction the inserts, which is
 * committed only after the last table and the PostgreSQL sequences are done.
 */
#include "server/storage/open/database_copy.h"

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "server/storage/open/sql_open.h"
#include "server/storage/storage.h"

namespace qinghe::server {
namespace {

// A column and how it is read: integer, real or text.
struct Column {
  // name goes as it stands into both statements. For type the reader tests 'i' and 'r' and reads
  // any other letter as text.
  const char* name;
  char type;
};

// A column missing from the list is not read, and the INSERT leaves it to the target's default.
// The order of the columns is also their order within a row of pending.
struct Table {
  const char* name;
  std::vector<Column> columns;
};

// Every table that holds data, parents first; the change log and the schema version are each
// database's own.
const std::vector<Table>& tables() {
  // Rows are inserted in this order, so a table must come after those its rows refer to: ratings,
  // for one, after devices and stores. A table not listed here is not copied.
  static const std::vector<Table> kTables = {
      {"settings", {{"name", 't'}, {"value", 't'}}},
      {"areas", {{"county", 't'}, {"position", 'i'}}},
      {"towns", {{"county", 't'}, {"town", 't'}, {"position", 'i'}}},
      {"restaurant_types", {{"name", 't'}, {"position", 'i'}}},
      {"stores",
       {{"id", 'i'},
        {"key", 't'},
        {"name", 't'},
        {"name_folded", 't'},
        {"types_json", 't'},
        {"phone", 't'},
        {"address", 't'},
        {"county", 't'},
        {"town", 't'},
        {"lat", 'r'},
        {"lon", 'r'},
        {"opening_hours", 't'},
        {"rest_days", 't'},
        {"url", 't'},
        {"directions", 't'},
        {"cards_accepted", 'i'},
        {"owner_proposed", 'i'},
        {"created_by", 't'},
        {"created_at", 'i'},
        {"state", 't'},
        {"review_note", 't'},
        {"rating_sum", 'i'},
        {"rating_count", 'i'}}},
      {"store_videos", {{"store_id", 'i'}, {"video_id", 't'}, {"position", 'i'}}},
      {"store_name_pieces", {{"piece", 'i'}, {"store_id", 'i'}}},
      {"devices", {{"id", 't'}, {"first_seen", 'i'}, {"last_seen", 'i'}}},
      {"favourites", {{"device", 't'}, {"store_id", 'i'}, {"created_at", 'i'}}},
      {"ratings", {{"device", 't'}, {"store_id", 'i'}, {"stars", 'i'}, {"rated_at", 'i'}}},
      {"reports",
       {{"id", 'i'},
        {"device", 't'},
        {"store_id", 'i'},
        {"kind", 'i'},
        {"remark", 't'},
        {"reported_at", 'i'}}},
      {"activities",
       {{"id", 'i'},
        {"name", 't'},
        {"image", 't'},
        {"start_date", 't'},
        {"end_date", 't'},
        {"date_time", 't'},
        {"address", 't'},
        {"url", 't'},
        {"phone", 't'}}},
      {"videos",
       {{"id", 't'},
        {"title", 't'},
        {"presenter", 't'},
        {"duration", 't'},
        {"tags_json", 't'},
        {"category", 't'},
        {"published_at", 't'},
        {"description", 't'},
        {"view_count", 'i'},
        {"search_folded", 't'}}},
      {"operators",
       {{"name", 't'},
        {"password_hash", 't'},
        {"must_change", 'i'},
        {"password_version", 'i'},
        {"created_at", 'i'}}},
      {"audit_log",
       {{"id", 'i'},
        {"at", 'i'},
        {"operator", 't'},
        {"action", 't'},
        {"store_key", 't'},
        {"reason", 't'},
        {"before_json", 't'},
        {"after_json", 't'},
        {"detail", 't'}}},
      {"store_checks",
       {{"store_id", 'i'}, {"confirmed_at", 'i'}, {"reports_checked_through", 'i'}}},
  };
  return kTables;
}

// Rows read before they are written, and bound values per insert at most (well under SQLite's
// limit, 32 766, and PostgreSQL's, 65 535).
constexpr std::size_t kRowsPerFlush = 16384;
constexpr std::size_t kValuesPerStatement = 16384;

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// The table name becomes part of the SQL itself, since a name cannot be bound as a parameter.
std::int64_t count(sql::Connection& c, const std::string& table) {
  auto q = c.prepare("SELECT count(*) FROM " + table);
  return q->step() ? q->integer(0) : 0;
}

}  // namespace

CopyCounts copyDatabase(const std::string& from, const std::string& to) {
  auto source = connectSql(from);
  auto target = connectSql(to);
  CopyCounts counts;
  sql::ReadTransaction reading(*source);
  // Locals are destroyed in reverse order: writing ends first, then bulk, then reading, and the
  // two connections outlive all three.
  sql::BulkWrite bulk(*target);
  sql::Transaction writing(*target);
  // Asked inside the write transaction but before the first change, so a refusal leaves the
  // target's rows as they were.
  for (const char* table : {"stores", "operators", "audit_log"}) {
    if (count(*target, table) > 0) {
      throw StorageError(std::string("the target database is not empty: it has ") + table);
    }
  }
  // The target's own first-start settings give way to the source's.
  target->exec("DELETE FROM settings");
  for (const Table& table : tables()) {
    std::string names;
    for (const Column& column : table.columns)
      names += std::string(names.empty() ? "" : ", ") + column.name;
    // Many rows to a statement: a round trip to PostgreSQL per row would dominate.
    const std::size_t width = table.columns.size();
    // Doubles while twice as many rows still fit in kValuesPerStatement. stores has 23 columns:
    // 512 rows take 11776 values and 1024 would take 23552, so it stops at 512; a table of two
    // columns gets 8192.
    int maxRows = 1;
    while (static_cast<std::size_t>(maxRows) * 2 * width <= kValuesPerStatement)
      maxRows *= 2;
    sql::RowsSql insert(std::string("INSERT INTO ") + table.name + " (" + names + ") VALUES ",
                        static_cast<int>(width), "", true, maxRows);
    // Flat, row after row: column i of a row is at row * width + i, so in stores, column 3 of row
    // 2 is at 49.
    std::vector<Value> pending;
    auto flush = [&] {
      // at is the position of the row's first parameter, so column i binds at at + i. pending is
      // cleared only after eachRows returns, as the callback reads from it.
      sql::eachRows(
          *target, insert, pending.size() / width,
          [&](sql::Statement& q, std::size_t row, int at) {
            for (std::size_t i = 0; i < width; ++i) {
              const int position = at + static_cast<int>(i);
              std::visit(
                  [&](const auto& v) {
                    // This must be decided at compile time: bindAt has no overload that takes a
                    // monostate.
                    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) {
                      q.bindNullAt(position);
                    } else {
                      q.bindAt(position, v);
                    }
                  },
                  pending[row * width + i]);
            }
          },
          [](sql::Statement&) {});
      pending.clear();
    };
    auto read = source->prepare("SELECT " + names + " FROM " + table.name);
    while (read->step()) {
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const int at = static_cast<int>(i);
        // NULL is asked for first, because a getter would turn it into 0 or an empty text and the
        // copy would lose the difference.
        if (read->isNull(at)) {
          pending.emplace_back(std::monostate{});
        } else if (table.columns[i].type == 'i') {
          pending.emplace_back(read->integer(at));
        } else if (table.columns[i].type == 'r') {
          pending.emplace_back(read->real(at));
        } else {
          pending.emplace_back(read->text(at));
        }
      }
      ++counts.rows;
      if (std::string_view(table.name) == "stores") ++counts.stores;
      // Checked after each row, so pending holds at most 16384 rows however large the table is.
      if (pending.size() / width == kRowsPerFlush) flush();
    }
    // Writes the rest, which is less than a full batch and may be no rows at all.
    flush();
  }
  // New rows of PostgreSQL's tables take ids after the copied ones.
  if (target->dialect() == sql::Dialect::Postgres) {
    // Inserting explicit ids does not move a sequence. With false as the last argument, setval
    // makes the given number the next id: 42 when the highest copied id is 41, and 1 for an empty
    // table.
    for (const char* table : {"stores", "reports", "activities", "audit_log"}) {
      target->exec(std::string("SELECT setval(pg_get_serial_sequence('") + table +
                   "', 'id'), coalesce(max(id), 0) + 1, false) FROM " + table);
    }
  }
  writing.commit();
  return counts;
}

}  // namespace qinghe::server
