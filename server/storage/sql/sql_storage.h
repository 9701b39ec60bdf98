#pragma once

#include <memory>

#include "server/lists/store_lists.h"
#include "server/storage/sql_db.h"
#include "server/storage/storage.h"

namespace qinghe::server {

// The storage on one connection to either database, whose schema is up to date; `lists` holds
// that database's store lists, shared by all its connections in this process.
std::unique_ptr<Storage> makeSqlStorage(std::unique_ptr<sql::Connection> connection,
                                        std::shared_ptr<StoreLists> lists);

}  // namespace qinghe::server
