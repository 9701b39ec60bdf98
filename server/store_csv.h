#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/storage.h"

namespace qinghe::server {

// Columns of the store CSV files, in order; the first line of a file names them.
const std::vector<std::string>& storeCsvColumns();

struct StoreCsvRead {
  std::vector<Store> stores;
  std::vector<std::string> errors;  // "line N: ..." for each bad row; nothing is to be written then
};

// Reads stores from CSV text. `now` is the creation time given to new stores.
StoreCsvRead readStoreCsv(std::string_view text, std::int64_t now);

// The CSV text of `stores` with the header line.
std::string writeStoreCsv(const std::vector<StoreRow>& stores);

}  // namespace qinghe::server
