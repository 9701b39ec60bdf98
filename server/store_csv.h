#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/storage.h"

namespace qinghe::server {

// Columns of the store CSV files, in order; the first line of a file names them. Export writes
// them all; import also takes files with the first kStoreCsvBaseColumns only (written before the
// record columns were added).
const std::vector<std::string>& storeCsvColumns();
inline constexpr std::size_t kStoreCsvBaseColumns = 16;

struct StoreCsvRead {
  std::vector<Store> stores;
  std::vector<std::string> errors;  // "line N: ..." for each bad row; nothing is to be written then
  // False for a file of the base columns: its stores carry no created_at, created_by, owner and
  // review_note of their own.
  bool recordColumns = true;
};

// Reads stores from CSV text; every cell is read back with fromSpreadsheetCell. `now` is the
// creation time of stores whose file gives none.
StoreCsvRead readStoreCsv(std::string_view text, std::int64_t now);

// The header line of the CSV text, with "\n".
std::string storeCsvHeader();
// Appends the line of `store` (with "\n") as writeStoreCsv writes it.
void appendStoreCsvLine(std::string& out, const Store& store);

// The CSV text of `stores` with the header line; every cell is written with toSpreadsheetCell and
// positions with the fewest digits that read back as the same number.
std::string writeStoreCsv(const std::vector<StoreRow>& stores);

}  // namespace qinghe::server
