#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/storage/sql_db.h"

namespace qinghe::server {

// How long a transfer code stays good, in seconds.
inline constexpr std::int64_t kTransferCodeSeconds = 10 * 60;
// Wrong codes a device, or an address, may send within kTransferMissWindow seconds; the next
// try, right or wrong, is refused until the oldest of them is that old.
inline constexpr std::int64_t kTransferMissLimit = 5;
inline constexpr std::int64_t kTransferMissWindow = 10 * 60;
// The operator name of the audit entries of transfers.
inline constexpr const char* kTransferOperator = "裝置移轉";

enum class TransferOutcome {
  Moved,
  TooManyMisses,  // the device or the address sent kTransferMissLimit wrong codes lately
  Unknown,        // no such code: counted as a miss of the device and of the address
  Expired,
  Used,
  OwnCode,  // the device that made the code sent it; the code stays good
};

struct TransferMove {
  TransferOutcome outcome = TransferOutcome::Unknown;
  std::int64_t favourites = 0;  // favourites the device gained (those it had are not counted)
  std::int64_t proposals = 0;   // stores proposed by the old device, now proposed by this one
};

// The transfer codes of devices, kept by the hash of the code only. Every write is one
// transaction with its audit entry, which names the devices and never the code.
class TransferStorage {
 public:
  virtual ~TransferStorage() = default;

  // Keeps `hash` as a code of `device` good until `expiresAt`; false, and nothing written,
  // when a kept code has this hash. Forgets codes that expired a day ago.
  virtual bool saveCode(const std::string& hash, const std::string& device, std::int64_t now,
                        std::int64_t expiresAt) = 0;

  // Uses up the code of `hash` for `device`, which sends it from `address`: the favourites of
  // the code's device move to `device` (one it has already keeps its own time) and so do the
  // stores it proposed. Nothing moves unless the outcome is Moved.
  virtual TransferMove useCode(const std::string& hash, const std::string& device,
                               const std::string& address, std::int64_t now) = 0;
};

// The transfers on `connection`, which must outlive them; used by the connection's thread.
std::unique_ptr<TransferStorage> makeTransferStorage(sql::Connection& connection);

}  // namespace qinghe::server
