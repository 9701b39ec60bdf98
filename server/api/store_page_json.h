#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/storage/storage.h"

namespace qinghe::server {

// The answer of a store list page, {"nextPageToken": ..., "result": [summary records], "sum":
// total}, written directly: the same bytes as nlohmann's dump of that JSON built from
// summaryRecord() (keys in order, no ASCII escapes, ill-formed UTF-8 replaced).
std::string storePageJson(const std::vector<StoreRow>& rows, const std::string& nextPageToken,
                          std::int64_t total);

}  // namespace qinghe::server
