/*
 * Holds the parts of the SQL layer that no single database owns: how transactions end, how
 * multi-row statements are spelled, and how text lists are stored. Both transaction destructors
 * swallow StorageError, since an exception leaving a destructor would end the program. In
 * eachRows, rowsFor picks a batch size and RowsSql's call operator gives the matching SQL.
 */
#include "server/storage/sql_db.h"

#include <nlohmann/json.hpp>

#include "server/storage/storage.h"

namespace qinghe::server::sql {

Transaction::~Transaction() {
  if (!done_) {
    try {
      c_.rollback();
    } catch (const StorageError&) {
    }
  }
}

ReadTransaction::~ReadTransaction() {
  try {
    c_.commit();
  } catch (const StorageError&) {
  }
}

void Connection::copy(const std::string& target, std::string_view) {
  throw StorageError("this database cannot COPY into " + target);
}

RowsSql::RowsSql(std::string head, int width, std::string tail, bool parens, int maxRows)
    : head_(std::move(head)),
      width_(width),
      tail_(std::move(tail)),
      parens_(parens),
      maxRows_(maxRows) {}

int RowsSql::rowsFor(std::size_t left) const {
  int rows = maxRows_;
  // With a maximum of 128, 100 rows go out as 64, 32 and 4.
  while (static_cast<std::size_t>(rows) > left)
    rows /= 2;
  return rows;
}

const std::string& RowsSql::operator()(int rows) {
  std::size_t slot = 0;
  while ((1 << slot) < rows)
    ++slot;
  // Growing may move the strings, so a reference returned earlier may not outlive this.
  if (made_.size() <= slot) made_.resize(slot + 1);
  std::string& sql = made_[slot];
  if (sql.empty()) {
    sql = head_;
    int n = 0;
    for (int r = 0; r < rows; ++r) {
      if (r) sql += ", ";
      if (parens_) sql += '(';
      for (int k = 0; k < width_; ++k) {
        if (k) sql += ", ";
        // Numbering runs on across rows: at width 3 the second row starts at :v4, as eachRows
        // binds it.
        sql += ":v" + std::to_string(++n);
      }
      if (parens_) sql += ')';
    }
    sql += tail_;
  }
  return sql;
}

std::string jsonList(const std::vector<std::string>& items) {
  return nlohmann::json(items).dump();
}

std::vector<std::string> listFromJson(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> out;
  if (!j.is_array()) return out;
  for (const auto& e : j) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace qinghe::server::sql
