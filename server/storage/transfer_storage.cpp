/*
 * Moves a device's favourites and the stores it created to another device by a one-time code,
 * which is looked up by its hash. saveCode stores the hash with an expiry; useCode checks the miss
 * limits, then the code, then moves the data and marks the code used. The audit entry is written
 * before the commit in the same transaction, so a move and its record are committed together.
 */
#include "server/storage/transfer_storage.h"

#include <string>

namespace qinghe::server {
namespace {

using sql::Connection;
using sql::Transaction;

// Seconds a code's row outlives its expiry. Within that day a late attempt is answered Expired or
// Used; once the row is deleted it is Unknown and counts as a miss.
constexpr std::int64_t kForgetCodesAfter = 24 * 60 * 60;

class SqlTransfers final : public TransferStorage {
 public:
  explicit SqlTransfers(Connection& c) : c_(c) {}

  bool saveCode(const std::string& hash, const std::string& device, std::int64_t now,
                std::int64_t expiresAt) override {
    Transaction t(c_);
    {
      auto q = c_.prepare("DELETE FROM transfer_codes WHERE expires_at < :before");
      q->bind(":before", now - kForgetCodesAfter).run();
    }
    std::int64_t added = 0;
    {
      auto q = c_.prepare(
          "INSERT INTO transfer_codes (code_hash, device, created_at, expires_at) "
          "VALUES (:hash, :device, :now, :expires) ON CONFLICT (code_hash) DO NOTHING");
      q->bind(":hash", hash).bind(":device", device).bind(":now", now).bind(":expires", expiresAt);
      q->run();
      added = q->changes();
    }
    // The hash was already stored: the existing row stays as it was, and no audit entry is
    // written.
    if (added == 0) return false;
    // Adding 59 rounds the seconds up to whole minutes: 600 gives 10, 601 gives 11.
    audit(now, "transfer-code",
          "裝置 " + device + " 產生移轉代碼，有效 " + std::to_string((expiresAt - now + 59) / 60) +
              " 分鐘");
    t.commit();
    return true;
  }

  TransferMove useCode(const std::string& hash, const std::string& device,
                       const std::string& address, std::int64_t now) override {
    Transaction t(c_);
    const std::int64_t since = now - kTransferMissWindow;
    {
      auto q = c_.prepare("DELETE FROM transfer_misses WHERE at <= :since");
      q->bind(":since", since).run();
    }
    const std::string byDevice = "device:" + device;
    // Without an address only the device is counted; otherwise all requests lacking one would
    // share a single count.
    const std::string byAddress = address.empty() ? std::string() : "address:" + address;
    if (misses(byDevice, since) >= kTransferMissLimit ||
        (!byAddress.empty() && misses(byAddress, since) >= kTransferMissLimit)) {
      // Commits the clean-up of old misses. The refused attempt adds no miss itself, so retrying
      // does not prolong the refusal.
      t.commit();
      return {TransferOutcome::TooManyMisses};
    }
    std::string from;
    std::int64_t expiresAt = 0;
    bool used = false;
    {
      auto q = c_.prepare(std::string("SELECT device, expires_at, used_at FROM transfer_codes "
                                      "WHERE code_hash = :hash") +
                          c_.forUpdate());
      q->bind(":hash", hash);
      if (q->step()) {
        from = q->text(0);
        expiresAt = q->integer(1);
        used = !q->isNull(2);
      }
    }
    if (from.empty()) {
      miss(byDevice, now);
      if (!byAddress.empty()) miss(byAddress, now);
      // The misses must be committed although the request fails, or the limit would never be
      // reached.
      t.commit();
      return {TransferOutcome::Unknown};
    }
    // The code exists, so none of these refusals counts as a miss. A used code answers Used even
    // after its expiry, and a code expiring at 1000 is already refused at 1000.
    if (used) return {TransferOutcome::Used};
    if (from == device) return {TransferOutcome::OwnCode};
    if (now >= expiresAt) return {TransferOutcome::Expired};

    TransferMove move{TransferOutcome::Moved};
    {
      // favourites.device references devices, so the receiving device needs a row before
      // favourites are inserted for it. greatest keeps last_seen from going backwards.
      auto q = c_.prepare(
          "INSERT INTO devices (id, first_seen, last_seen) VALUES (:id, :now, :now) "
          "ON CONFLICT (id) DO UPDATE SET last_seen = greatest(devices.last_seen, "
          "excluded.last_seen)");
      q->bind(":id", device).bind(":now", now).run();
    }
    {
      // The stores that the favourites list will show and did not show before.
      auto q = c_.prepare(
          "SELECT count(*) FROM favourites f JOIN stores s ON s.id = f.store_id "
          "WHERE f.device = :from AND s.state != 'rejected' AND NOT EXISTS "
          "(SELECT 1 FROM favourites g WHERE g.device = :to AND g.store_id = f.store_id)");
      q->bind(":from", from).bind(":to", device);
      if (q->step()) move.favourites = q->integer(0);
    }
    {
      // Must follow the count above, which would find nothing new after this insert. If the old
      // device has A and B and the new one has B, only A is added and B keeps the new device's own
      // date.
      auto q = c_.prepare(
          "INSERT INTO favourites (device, store_id, created_at) "
          "SELECT :to, store_id, created_at FROM favourites WHERE device = :from "
          "ON CONFLICT (device, store_id) DO NOTHING");
      q->bind(":to", device).bind(":from", from).run();
    }
    {
      // Also removes the favourites that both devices had, which the insert skipped.
      auto q = c_.prepare("DELETE FROM favourites WHERE device = :from");
      q->bind(":from", from).run();
    }
    {
      auto q = c_.prepare("UPDATE stores SET created_by = :to WHERE created_by = :from");
      q->bind(":to", device).bind(":from", from);
      q->run();
      move.proposals = q->changes();
    }
    {
      auto q = c_.prepare(
          "UPDATE transfer_codes SET used_at = :now, used_by = :to WHERE code_hash = :hash");
      q->bind(":now", now).bind(":to", device).bind(":hash", hash).run();
    }
    audit(now, "transfer-move",
          "裝置 " + from + " 移至裝置 " + device + "：最愛 " + std::to_string(move.favourites) +
              " 家，新增店家 " + std::to_string(move.proposals) + " 筆");
    t.commit();
    return move;
  }

 private:
  std::int64_t misses(const std::string& who, std::int64_t since) {
    auto q = c_.prepare("SELECT count(*) FROM transfer_misses WHERE who = :who AND at > :since");
    q->bind(":who", who).bind(":since", since);
    return q->step() ? q->integer(0) : 0;
  }

  void miss(const std::string& who, std::int64_t now) {
    auto q = c_.prepare("INSERT INTO transfer_misses (who, at) VALUES (:who, :now)");
    q->bind(":who", who).bind(":now", now).run();
  }

  // Has no transaction of its own: call it before the caller commits. The store key stays empty
  // because the entry concerns devices, not one store.
  void audit(std::int64_t now, const char* action, const std::string& detail) {
    auto q = c_.prepare(
        "INSERT INTO audit_log (at, operator, action, store_key, reason, before_json, "
        "after_json, detail) VALUES (:at, :operator, :action, '', '', '', '', :detail)");
    q->bind(":at", now)
        .bind(":operator", kTransferOperator)
        .bind(":action", action)
        .bind(":detail", detail)
        .run();
  }

  Connection& c_;
};

}  // namespace

std::unique_ptr<TransferStorage> makeTransferStorage(sql::Connection& connection) {
  return std::make_unique<SqlTransfers>(connection);
}

}  // namespace qinghe::server
