#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/storage_records.h"

namespace qinghe::server {

// An operator account of the web console.
struct Operator {
  std::string name;
  std::string passwordHash;          // from hashPassword
  bool mustChangePassword = true;    // the password is a one-time password
  std::int64_t passwordVersion = 0;  // grows with every new password
  std::int64_t createdAt = 0;
};

// One entry of the audit log; never changed once written.
struct AuditEntry {
  std::int64_t id = 0;    // grows with every entry
  std::int64_t time = 0;  // unix seconds
  std::string operatorName;
  std::string action;    // approve, reject, merge, close, reopen, correct, confirm, import, ...
  std::string storeKey;  // "" when the action concerns no one store
  std::string reason;
  std::string before;  // the store's fields as a JSON object before the action; "" when none
  std::string after;   // and after it; "" when none
  std::string detail;  // what else the action did (the store merged into, counts)
};

// Who does an audited action, when and why.
struct ActionBy {
  std::string operatorName;
  std::string reason;
  std::int64_t now = 0;
};

struct ReportKindSummary {
  int kind = 0;
  std::int64_t reports = 0;
  std::int64_t devices = 0;  // distinct devices
};

struct ReportRemark {
  int kind = 0;
  std::string remark;
  std::string device;
  std::int64_t time = 0;
};

// A listed store with reports that no operator has acted on since they came.
struct ReportedStore {
  Store store;
  std::vector<ReportKindSummary> kinds;  // in kind order
  std::vector<ReportRemark> remarks;     // newest first, at most kRemarksPerStore
  std::int64_t closedDevices = 0;        // distinct devices among the open closure reports
  std::int64_t latest = 0;               // time of the newest open report
};
inline constexpr int kRemarksPerStore = 20;
// Stores reported closed by at least this many devices lead the queue.
inline constexpr std::int64_t kUrgentClosedDevices = 2;

struct ReportKeyset {
  bool urgent = false;
  std::int64_t latest = 0;
  std::string key;
};

// A listed store that shows no sign of life: no operator confirmed it, and nobody rated or
// favoured it, for a while.
struct StaleStore {
  Store store;
  std::int64_t confirmedAt = 0;  // 0: never
  std::int64_t lastRating = 0;   // 0: none
  std::int64_t lastFavourite = 0;
  std::int64_t lastSign = 0;  // the latest of these and the store's creation
};

struct AuditQuery {
  std::string text;  // "": every entry; else those whose operator, action, store, reason,
                     // detail or fields contain it
  std::optional<std::string> storeKey;
  std::optional<std::int64_t> beforeId;
  int limit = 50;
};

// What the web console keeps and does; every action writes its audit entry in the action's own
// transaction, so nothing is done without a trace. The audit log has no path to change or
// remove an entry.
class ConsoleStorage {
 public:
  virtual ~ConsoleStorage() = default;

  // Operators.
  virtual std::optional<Operator> findOperator(const std::string& name) = 0;
  // Failure::Kind::Taken when the name is taken.
  virtual Result<Done> addOperator(const Operator& op, const ActionBy& by) = 0;
  // A new password hash (one-time or the operator's own); returns the operator's new password
  // version; Failure::Kind::UnknownOperator when there is no such operator.
  virtual Result<std::int64_t> setPassword(const std::string& name, const std::string& hash,
                                           bool oneTime, const ActionBy& by) = 0;
  // Uses up the one-time password whose hash is `hash`: no sign-in takes it any more. False when
  // the operator's password is no longer that one-time password (another sign-in used it).
  virtual bool consumeOneTimePassword(const std::string& name, const std::string& hash) = 0;

  // Listed stores that may be the same as `proposal`: within about 200 m of it or with the same
  // phone digits. A superset of what likelyDuplicates keeps.
  virtual std::vector<StoreRow> duplicateCandidates(const Store& proposal) = 0;
  // Listed stores with open reports: those reported closed by kUrgentClosedDevices or more
  // devices first, then the newest report first.
  virtual Page<ReportedStore> reportedStores(const std::optional<ReportKeyset>& after,
                                             int limit) = 0;
  // Listed stores whose last sign of life is before `signBefore`, the oldest first.
  virtual Page<StaleStore> staleStores(std::int64_t signBefore,
                                       const std::optional<TimeKeyset>& after, int limit) = 0;
  // Every report of one store, newest first.
  virtual std::vector<ReportRemark> storeReports(const std::string& key) = 0;
  // Every report (of the store `storeKey`, when given), by store key, kind and time.
  virtual std::vector<Report> reports(const std::optional<std::string>& storeKey) = 0;
  // The store `key` in any state, with its videos.
  virtual std::optional<Store> store(const std::string& key) = 0;

  // The actions on a store fail with Failure::Kind::UnknownStore when there is no store `key`
  // and WrongState when it is not in a state the action takes.
  // Approves (Listed) or rejects (Rejected) a proposal; the reason becomes its review note. An
  // approval counts as a confirmation.
  virtual Result<Done> review(const std::string& key, StoreState verdict, const ActionBy& by) = 0;
  // Rejects a proposal as the same as the listed `target`: the target takes the proposal's
  // favourites and ratings (a device's own on the target stay), its types and the fields the
  // target leaves empty. UnknownTarget when `target` is not listed.
  virtual Result<Done> merge(const std::string& key, const std::string& target,
                             const ActionBy& by) = 0;
  // A listed store leaves the lists (Closed); its data stays and its reports count as handled.
  virtual Result<Done> close(const std::string& key, const ActionBy& by) = 0;
  // A closed store is listed again, as confirmed.
  virtual Result<Done> reopen(const std::string& key, const ActionBy& by) = 0;
  // Replaces the fields an operator corrects (name, types, phone, address, county, town,
  // position, hours, rest days, url, directions, cards) of the listed or proposed store with
  // `store.key`; its reports count as handled and it counts as confirmed.
  virtual Result<Done> correct(const Store& store, const ActionBy& by) = 0;
  // A listed store is still open: it counts as confirmed now and its reports as handled.
  virtual Result<Done> confirm(const std::string& key, const ActionBy& by) = 0;
  // Writes every store (a new key for an empty one, an existing key replaced) with one audit
  // entry each, in one transaction; returns the stores' keys. An exception from `batches`
  // rolls the whole import back.
  virtual std::vector<std::string> importStores(const StoreBatches& batches,
                                                const ActionBy& by) = 0;
  std::vector<std::string> importStores(const std::vector<Store>& stores, const ActionBy& by) {
    return importStores(batchOf(stores), by);
  }
  // Sets the Android version code that /v1/version answers.
  virtual void setAndroidVersion(const std::string& version, const ActionBy& by) = 0;
  // Appends an entry for an action that changes no store (sign-in, export); the log gives its
  // id.
  virtual void record(const AuditEntry& entry) = 0;

  // The audit log, newest first.
  virtual Page<AuditEntry> audit(const AuditQuery& query) = 0;
};

}  // namespace qinghe::server
