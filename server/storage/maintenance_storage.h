#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "server/storage/storage_records.h"

namespace qinghe::server {

// Seeding and upkeep: loading data and reading all of it, as a first start, `seed-demo`, the
// export and the benchmarks do. Its only write is seed; an operator's writes go through
// ConsoleStorage, which keeps the audit log.
class MaintenanceStorage {
 public:
  virtual ~MaintenanceStorage() = default;

  // Every store (of `state`, when given), oldest first.
  virtual std::vector<StoreRow> allStores(std::optional<StoreState> state) = 0;
  // The stores of allStores, in its order, handed to `visit` one at a time while it answers true
  // (the memory of one store at a time); `visit` must not use this storage.
  virtual void eachStore(std::optional<StoreState> state,
                         const std::function<bool(const StoreRow&)>& visit) = 0;
  virtual std::int64_t storeCount() = 0;
  // Loads demo or initial data in one transaction.
  virtual void seed(const SeedData& data) = 0;
};

}  // namespace qinghe::server
