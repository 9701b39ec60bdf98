#pragma once

#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "server/csv/csv.h"
#include "server/storage/storage.h"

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

// Reads stores from CSV text a batch at a time, as readStoreCsv reads them all.
class StoreCsvReader {
 public:
  // Reads the header line; `text` must outlive the reader.
  StoreCsvReader(std::string_view text, std::int64_t now);

  // Appends the stores of up to `most` more good rows to `out`; false once the text is read
  // through. A bad row gives no store and adds to errors().
  bool next(std::vector<Store>& out, std::size_t most);
  // Complete once next() has returned false: then nothing is to be written if any.
  const std::vector<std::string>& errors() const { return errors_; }
  // Known from the header line on.
  bool recordColumns() const { return recordColumns_; }

 private:
  std::optional<Store> storeOf(CsvRecord& record);
  void finish();

  CsvReader reader_;
  CsvRecord rec_;
  std::int64_t now_;
  std::size_t columns_ = 0;
  bool recordColumns_ = true;
  bool done_ = false;
  std::vector<std::string> errors_;
  // Every key so far of the rows of the right width, in blocks of memory given back at once: a
  // node freed one by one for each row would leave the heap in holes, which slows every later
  // allocation (the database writes that follow make millions).
  std::pmr::monotonic_buffer_resource keyMemory_;
  std::pmr::unordered_set<std::pmr::string> seen_{&keyMemory_};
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
