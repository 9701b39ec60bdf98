/*
 * Fills store rows from query results: the head columns by fixed position, then videos and closure
 * counts for a whole batch, matched back to their rows by row id.
 */
#include "server/storage/store_rows.h"

#include <unordered_map>

namespace qinghe::server {

void readStoreHead(const sql::Statement& q, StoreRow& row) {
  Store& s = row.store;
  row.rowId = q.integer(0);
  s.key = q.text(1);
  s.name = q.text(2);
  s.types = sql::listFromJson(q.text(3));
  s.phone = q.text(4);
  s.address = q.text(5);
  s.county = q.text(6);
  s.town = q.text(7);
  s.lat = q.real(8);
  s.lon = q.real(9);
}

void StoreExtras::add(sql::Connection& c, std::span<StoreRow> rows) {
  std::unordered_map<std::int64_t, StoreRow*> byId;
  for (auto& row : rows) {
    // A store without videos or closure reports gets no result row below, so values from an
    // earlier call must be cleared first.
    row.store.videoIds.clear();
    row.closedDevices = 0;
    byId[row.rowId] = &row;
  }
  const auto bind = [&](sql::Statement& q, std::size_t i, int at) { q.bindAt(at, rows[i].rowId); };
  sql::eachRows(c, videos_, rows.size(), bind, [&](sql::Statement& q) {
    byId.at(q.integer(0))->store.videoIds.push_back(q.text(1));
  });
  sql::eachRows(c, closures_, rows.size(), bind,
                [&](sql::Statement& q) { byId.at(q.integer(0))->closedDevices = q.integer(1); });
}

}  // namespace qinghe::server
