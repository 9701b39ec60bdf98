#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "server/lists/store_index.h"
#include "server/storage/sql_db.h"
#include "server/storage/storage.h"
#include "server/storage/store_rows.h"

namespace qinghe::server {

// The store lists (a StoreIndex) and the areas of one database in memory, shared by every
// connection of this process to that database. Both are loaded on first use. Every write that
// changes them leaves the store's id in `store_changes` (triggers, so whichever process
// writes), and the lists read what changed since they last looked: at once after a write of
// this process (written()), and at most kPollInterval after a write of another process.
// Thread-safe.
class StoreLists {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{200};

  StoreLists();

  // The lists of the database named `name` (a canonical file path or a URL), shared with the
  // other connections to it.
  static std::shared_ptr<StoreLists> of(const std::string& name);

  // Reads through `c`, which the calling thread owns.
  Page<StoreRow> find(sql::Connection& c, const StoreQuery& query);
  bool isCounty(sql::Connection& c, const std::string& name);
  std::vector<Area> areas(sql::Connection& c);

  // True once the first load has finished. Any thread.
  bool loaded() const { return firstLoaded_; }
  // The listed stores held. Any thread.
  std::size_t size();
  // Time since the lists last read the database; nullopt before they first did. Any thread.
  std::optional<std::chrono::steady_clock::duration> sinceRead() const;

  // Call after `c` committed a write.
  void written(sql::Connection& c);

  // Counts every commit of `c`, so that the next read takes in writes made through `c` by any
  // code; unwatch before closing `c`.
  void watch(sql::Connection& c);
  void unwatch(sql::Connection& c);

 private:
  enum class Need { Areas, Stores };
  // Reads what changed when the lists are not fresh; keeps answering from memory, once loaded,
  // when the database fails.
  void refresh(sql::Connection& c, Need need, bool now);
  // The read of refresh(), under refreshMutex_.
  void read(sql::Connection& c, Need need);
  void loadStores(sql::Connection& c);
  void loadAreas(sql::Connection& c);

  std::shared_mutex mutex_;  // guards index_, areas_ and counties_
  StoreIndex index_;
  std::vector<Area> areas_;
  std::unordered_set<std::string> counties_;

  std::mutex refreshMutex_;  // one refresh at a time; guards seq_
  std::int64_t seq_ = 0;     // the last change read
  std::atomic<bool> areasLoaded_{false};
  std::atomic<bool> storesLoaded_{false};
  std::atomic<std::int64_t> polledAt_{0};      // steady clock, nanoseconds
  std::atomic<std::uint64_t> commits_{0};      // commits through watched connections
  std::atomic<std::uint64_t> commitsRead_{0};  // commits_ when the last refresh began
  std::atomic<bool> pollFailed_{false};        // the last refresh failed on the database

  // The first load has finished; stays true when a later reload clears storesLoaded_.
  std::atomic<bool> firstLoaded_{false};
  // When the last read that did not fail ended (steady clock, nanoseconds); 0: none yet.
  std::atomic<std::int64_t> readAt_{0};
  // The statements a refresh reads changed stores with; refreshMutex_.
  sql::RowsSql changedRows_;
  StoreExtras extras_;
};

}  // namespace qinghe::server
