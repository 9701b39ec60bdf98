#pragma once

#include <memory>
#include <string>

#include "server/storage/sql_db.h"

namespace qinghe::server {

// A plain connection to the database at `url` (as openDatabase takes), whose schema is brought
// up to date first: for moving whole tables and for tests that break a database on purpose.
std::unique_ptr<sql::Connection> connectSql(const std::string& url);

}  // namespace qinghe::server
