#pragma once

#include <span>

#include "server/storage/sql_db.h"
#include "server/storage/storage.h"

namespace qinghe::server {

// Reads the ten columns every store select starts with (id, key, name, types_json, phone,
// address, county, town, lat, lon) into `row`.
void readStoreHead(const sql::Statement& q, StoreRow& row);

// Gives rows their videos (in order) and the count of devices that reported them closed: two
// statements for each group of stores instead of two a store. Keeps its statements' text, so
// one object serves one connection's thread at a time.
class StoreExtras {
 public:
  void add(sql::Connection& c, std::span<StoreRow> rows);

 private:
  sql::RowsSql videos_{"SELECT store_id, video_id FROM store_videos WHERE store_id IN (", 1,
                       ") ORDER BY store_id, position", false};
  sql::RowsSql closures_{
      "SELECT store_id, count(DISTINCT device) FROM reports WHERE kind = 2 AND store_id IN (", 1,
      ") GROUP BY store_id", false};
};

}  // namespace qinghe::server
