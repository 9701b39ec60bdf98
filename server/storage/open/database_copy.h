#pragma once

#include <cstdint>
#include <string>

namespace qinghe::server {

struct CopyCounts {
  std::int64_t rows = 0;  // in every table
  std::int64_t stores = 0;
};

// Copies every table of the database at `from` into the one at `to` (either storage, created
// and migrated when missing), in one transaction, keeping ids, so that both then answer alike.
// Throws StorageError when `to` already holds stores, operators or audit entries.
CopyCounts copyDatabase(const std::string& from, const std::string& to);

}  // namespace qinghe::server
