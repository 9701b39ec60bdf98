#pragma once

#include <memory>

#include "server/sql_db.h"
#include "server/storage.h"
#include "server/store_lists.h"

namespace qinghe::server {

// The storage on one connection to either database, whose schema is up to date; `lists` holds
// that database's store lists, shared by all its connections in this process.
std::unique_ptr<Storage> makeSqlStorage(std::unique_ptr<sql::Connection> connection,
                                        std::shared_ptr<StoreLists> lists);

}  // namespace qinghe::server
