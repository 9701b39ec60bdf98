#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage/console_storage.h"

namespace qinghe::server {

struct CsvImport {
  std::vector<std::string> errors;  // "line N: ..." for each bad row; then nothing was written
  std::vector<std::string> keys;    // of the stores written, in order
};

// Imports the stores of CSV `text` (as readStoreCsv reads them) through the audited import of
// `storage`, in one transaction. The text is read on a thread of its own while the stores
// already read are written; a bad row rolls everything back. A file of the base columns keeps
// the record fields (created_at, created_by, owner, review_note) of the stores it replaces.
// `now` is the creation time of stores whose file gives none.
CsvImport importStoreCsv(ConsoleStorage& storage, std::string_view text, std::int64_t now,
                         const ActionBy& by);

}  // namespace qinghe::server
