#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "server/lists/store_index.h"
#include "server/storage/sql_db.h"
#include "server/storage/storage.h"
#include "server/storage/store_rows.h"

namespace qinghe::server {

// The store lists (a StoreIndex) and the areas of one database in memory, shared by every
// connection of this process to that database. One refresher thread per instance, on a
// connection of its own, loads them as soon as the instance is made and then reads what changed:
// every write that changes them leaves the store's id in `store_changes` (triggers, so
// whichever process writes), and the refresher reads it at once after a commit of this process
// (through a watched connection) and at most kPollInterval after a write of another process.
// It reads the database outside every lock the readers take and swaps what it read in under a
// short exclusive one. Thread-safe.
class StoreLists {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{200};
  // How long a read waits for the first load before it fails with StorageError.
  static constexpr std::chrono::seconds kFirstLoadWait{30};
  // How long a read waits for the refresher to take in a commit of this process; after that,
  // or while the refresher loads everything again (too many changes), it answers from what
  // the lists hold.
  static constexpr std::chrono::milliseconds kReadCatchUpWait{1000};
  // How long written() waits for the same.
  static constexpr std::chrono::seconds kWriteCatchUpWait{10};

  // A new connection to the database, for the refresher.
  using Connect = std::function<std::unique_ptr<sql::Connection>()>;

  // Starts the refresher, which first loads everything.
  explicit StoreLists(Connect connect);
  // Stops and joins the refresher (a load under way stops between pages).
  ~StoreLists();
  StoreLists(const StoreLists&) = delete;
  StoreLists& operator=(const StoreLists&) = delete;

  // The lists of the database named `name` (a canonical file path or a URL), shared with the
  // other connections to it; `connect` makes the refresher's connection when they are new.
  static std::shared_ptr<StoreLists> of(const std::string& name, const Connect& connect);

  // Whether the first load of the areas and the stores has finished. Any thread.
  bool loaded() const;
  // The listed stores held. Any thread.
  std::size_t size();
  // Time since the refresher last read the database without failing; nullopt before it first
  // did. Any thread.
  std::optional<std::chrono::steady_clock::duration> sinceRead() const;

  // Read from memory; a name search may read name pieces through `c`, which the calling thread
  // owns. They wait for the first load (StorageError after kFirstLoadWait, or at once when the
  // refresher fails to load) and for the refresher to take in commits of this process.
  Page<StoreRow> find(sql::Connection& c, const StoreQuery& query);
  bool isCounty(sql::Connection& c, const std::string& name);
  std::vector<Area> areas(sql::Connection& c);

  // Call after `c` committed a write: returns once the lists hold it (or the refresher failed
  // on the database, or kWriteCatchUpWait passed).
  void written(sql::Connection& c);

  // StoreIndex::checkInvariants of the lists, once they hold the commits of this process.
  void checkInvariants();

  // Counts every commit of `c`, so that the next read takes in writes made through `c` by any
  // code; unwatch before closing `c`.
  void watch(sql::Connection& c);
  void unwatch(sql::Connection& c);

 private:
  // The refresher thread's loop and one round of it (on its connection `c`).
  void run();
  void refresh(sql::Connection& c);
  void loadAll(sql::Connection& c);
  void readChanges(sql::Connection& c);
  void loadAgain(sql::Connection& c);
  void readAreas(sql::Connection& c);
  std::unique_ptr<StoreIndex> readStores(sql::Connection& c);

  // Waits until the areas (or the stores too) are loaded and the commits of this process
  // counted so far are taken in, for at most `catchUp` for the latter, and not while the
  // refresher loads everything again unless `waitOutReload`.
  void await(bool stores, std::chrono::milliseconds catchUp, bool waitOutReload);
  void setReloading(bool on);
  // A lock readers hold while they read; exclusive() the refresher's. A waiting exclusive lock
  // keeps new readers out, so that a steady stream of reads cannot starve the refresher.
  std::shared_lock<std::shared_mutex> shared();
  std::unique_lock<std::shared_mutex> exclusive();

  Connect connect_;

  std::mutex turnstile_;
  std::shared_mutex mutex_;  // guards index_, areas_ and counties_
  std::unique_ptr<StoreIndex> index_;
  std::vector<Area> areas_;
  std::unordered_set<std::string> counties_;

  std::atomic<bool> areasLoaded_{false};
  std::atomic<bool> storesLoaded_{false};
  std::atomic<std::uint64_t> commits_{0};         // commits through watched connections
  std::atomic<std::uint64_t> commitsApplied_{0};  // commits_ when the last good round began
  std::atomic<bool> pollFailed_{false};           // the last round failed on the database
  // When the last round that did not fail ended (steady clock, nanoseconds); 0: none yet.
  std::atomic<std::int64_t> readAt_{0};

  // Between the refresher and those who wait for it.
  std::mutex stateMutex_;
  std::condition_variable wake_;    // the refresher's: a round is asked for, or stop
  std::condition_variable rounds_;  // the waiters': a round finished
  bool stopping_ = false;
  bool nudged_ = true;  // the first round starts at once
  std::uint64_t roundsStarted_ = 0;
  std::uint64_t roundsDone_ = 0;
  bool reloading_ = false;         // the refresher loads everything again
  std::atomic<bool> stop_{false};  // stopping_, for a load under way

  // The refresher's own.
  std::int64_t seq_ = 0;  // the last change read
  std::string history_;   // the database's line of history seq_ was read on
  sql::RowsSql changedRows_;
  StoreExtras extras_;

  std::thread refresher_;  // last: starts once every member above is made
};

}  // namespace qinghe::server
