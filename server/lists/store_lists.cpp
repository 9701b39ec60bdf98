#include "server/lists/store_lists.h"

#include "server/storage/store_rows.h"

#include <chrono>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace qinghe::server {

using sql::Connection;
using sql::ReadTransaction;
using sql::Statement;
namespace {

// Columns 0..14 of the stores the lists hold.
constexpr const char* kColumns =
    "SELECT id, key, name, types_json, phone, address, county, town, lat, lon, created_by, "
    "created_at, state, rating_sum, rating_count FROM stores";

// More changes than this are read by loading everything again.
constexpr std::size_t kMostChanges = 5000;

std::int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

StoreRow rowFrom(Statement& q) {
  StoreRow row;
  readStoreHead(q, row);
  Store& s = row.store;
  s.createdBy = q.text(10);
  s.createdAt = q.integer(11);
  s.state = storeStateFromText(q.text(12)).value_or(StoreState::Listed);
  row.ratingSum = q.integer(13);
  row.ratingCount = q.integer(14);
  return row;
}

std::int64_t lastChange(Connection& c) {
  auto q = c.prepare("SELECT coalesce(max(seq), 0) FROM store_changes");
  return q->step() ? q->integer(0) : 0;
}

}  // namespace

StoreLists::StoreLists() : changedRows_(std::string(kColumns) + " WHERE id IN (", 1, ")", false) {}

std::shared_ptr<StoreLists> StoreLists::of(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<StoreLists>> open;
  std::lock_guard lock(mutex);
  for (auto it = open.begin(); it != open.end();) {
    it = it->second.expired() ? open.erase(it) : std::next(it);
  }
  auto& slot = open[name];
  auto lists = slot.lock();
  if (!lists) {
    lists = std::make_shared<StoreLists>();
    slot = lists;
  }
  return lists;
}

void StoreLists::loadAreas(Connection& c) {
  std::vector<Area> areas;
  auto q = c.prepare(
      "SELECT a.county, t.town FROM areas a LEFT JOIN towns t ON t.county = a.county "
      "ORDER BY a.position, t.position");
  while (q->step()) {
    std::string county = q->text(0);
    if (areas.empty() || areas.back().county != county) areas.push_back({county, {}});
    if (!q->isNull(1)) areas.back().towns.push_back(q->text(1));
  }
  std::unordered_set<std::string> counties;
  for (const auto& a : areas)
    counties.insert(a.county);
  std::unique_lock lock(mutex_);
  areas_ = std::move(areas);
  counties_ = std::move(counties);
}

void StoreLists::loadStores(Connection& c) {
  std::unordered_map<std::int64_t, std::int64_t> closed;
  {
    auto q = c.prepare(
        "SELECT store_id, count(DISTINCT device) FROM reports WHERE kind = 2 GROUP BY store_id");
    while (q->step())
      closed[q->integer(0)] = q->integer(1);
  }
  std::unordered_map<std::int64_t, std::vector<std::string>> videos;
  {
    auto q = c.prepare("SELECT store_id, video_id FROM store_videos ORDER BY store_id, position");
    while (q->step())
      videos[q->integer(0)].push_back(q->text(1));
  }
  std::int64_t maxId = 0;
  {
    auto q = c.prepare("SELECT coalesce(max(id), 0) FROM stores");
    if (q->step()) maxId = q->integer(0);
  }
  std::unique_lock lock(mutex_);
  index_.clear();
  index_.reserve(maxId);
  // In name order, the order of the lists by name, which then only grow at their ends; in
  // pages, so that a PostgreSQL result (read whole) holds one page at a time. Keys are never
  // empty, so ("", "") comes before every store.
  constexpr std::int64_t kPage = 20000;
  std::string lastName, lastKey;
  for (std::int64_t read = kPage; read == kPage;) {
    read = 0;
    auto q = c.prepare(std::string(kColumns) +
                       " WHERE state = 'listed' AND (name, key) > (:name, :key) ORDER BY name, "
                       "key LIMIT :page");
    q->bind(":name", lastName).bind(":key", lastKey).bind(":page", kPage);
    while (q->step()) {
      StoreRow row = rowFrom(*q);
      if (auto it = closed.find(row.rowId); it != closed.end()) row.closedDevices = it->second;
      if (auto it = videos.find(row.rowId); it != videos.end()) row.store.videoIds = it->second;
      lastName = row.store.name;
      lastKey = row.store.key;
      index_.put(row);
      ++read;
    }
  }
  index_.shrink();
}

void StoreLists::refresh(Connection& c, Need need, bool now) {
  const auto loaded = [&] { return areasLoaded_ && (need == Need::Areas || storesLoaded_); };
  // Only the poll for other processes' writes is due.
  const auto pollOnly = [&] { return loaded() && !now && commits_ == commitsRead_; };
  // Fresh: loaded, no commit of this process since, and polled for others lately.
  const auto fresh = [&] {
    return pollOnly() && steadyNow() - polledAt_ < std::chrono::nanoseconds(kPollInterval).count();
  };
  if (fresh()) return;
  std::unique_lock refreshing(refreshMutex_, std::defer_lock);
  // While another thread polls, the lists answer as they are rather than wait for a database
  // that may not answer.
  if (pollOnly()) {
    if (!refreshing.try_lock()) return;
  } else {
    refreshing.lock();
  }
  if (fresh()) return;  // another thread looked while this one waited
  try {
    read(c, need);
    pollFailed_ = false;
    if (storesLoaded_) firstLoaded_ = true;
    readAt_ = steadyNow();
  } catch (const StorageError&) {
    // Without the database the lists go on answering from memory and poll again after the
    // interval; what changed meanwhile is read then, from the last change read.
    if (!loaded()) throw;
    pollFailed_ = true;
  }
  polledAt_ = steadyNow();
}

void StoreLists::read(Connection& c, Need need) {
  commitsRead_ = commits_.load();
  ReadTransaction t(c);
  if (need == Need::Stores && !storesLoaded_) {
    seq_ = lastChange(c);
    loadAreas(c);
    loadStores(c);
    areasLoaded_ = storesLoaded_ = true;
  } else if (!areasLoaded_) {
    if (!storesLoaded_) seq_ = lastChange(c);
    loadAreas(c);
    areasLoaded_ = true;
  } else {
    std::vector<std::int64_t> changed;
    std::int64_t last = seq_;
    {
      auto q = c.prepare(
          "SELECT store_id, seq FROM store_changes WHERE seq > :seq ORDER BY seq LIMIT :most");
      q->bind(":seq", seq_).bind(":most", static_cast<std::int64_t>(kMostChanges + 1));
      while (q->step()) {
        changed.push_back(q->integer(0));
        last = q->integer(1);
      }
    }
    bool areasChanged = false;
    std::vector<StoreRow> rows;
    std::vector<std::int64_t> gone;
    if (changed.size() > kMostChanges) {
      last = lastChange(c);
      loadAreas(c);
      if (storesLoaded_) {
        // A load cut short leaves part of the stores: they load again whole at the next read.
        storesLoaded_ = false;
        loadStores(c);
        storesLoaded_ = true;
      }
    } else {
      std::vector<std::int64_t> stores;
      for (auto id : changed) {
        if (id == 0) {
          areasChanged = true;
        } else if (storesLoaded_) {
          stores.push_back(id);
        }
      }
      std::unordered_set<std::int64_t> found;
      sql::eachRows(
          c, changedRows_, stores.size(),
          [&](Statement& q, std::size_t i, int at) { q.bindAt(at, stores[i]); },
          [&](Statement& q) {
            rows.push_back(rowFrom(q));
            found.insert(rows.back().rowId);
          });
      for (auto id : stores) {
        if (!found.count(id)) gone.push_back(id);
      }
      extras_.add(c, rows);
      if (areasChanged) loadAreas(c);
      std::unique_lock lock(mutex_);
      for (const auto& row : rows)
        index_.put(row);
      for (auto id : gone)
        index_.remove(id);
    }
    seq_ = last;
  }
}

Page<StoreRow> StoreLists::find(Connection& c, const StoreQuery& query) {
  refresh(c, Need::Stores, false);
  // Without the database (its last poll failed, or this read does) the search checks every
  // name in memory instead.
  auto pieces = [&](std::uint64_t first, std::uint64_t last, std::vector<std::int64_t>& ids) {
    if (pollFailed_) return false;
    try {
      auto q =
          c.prepare("SELECT store_id FROM store_name_pieces WHERE piece BETWEEN :first AND :last");
      q->bind(":first", static_cast<std::int64_t>(first))
          .bind(":last", static_cast<std::int64_t>(last));
      while (q->step())
        ids.push_back(q->integer(0));
      return true;
    } catch (const StorageError&) {
      ids.clear();
      return false;
    }
  };
  std::shared_lock lock(mutex_);
  return index_.find(query, pieces);
}

bool StoreLists::isCounty(Connection& c, const std::string& name) {
  refresh(c, Need::Areas, false);
  std::shared_lock lock(mutex_);
  return counties_.count(name) > 0;
}

std::vector<Area> StoreLists::areas(Connection& c) {
  refresh(c, Need::Areas, false);
  std::shared_lock lock(mutex_);
  return areas_;
}

std::size_t StoreLists::size() {
  std::shared_lock lock(mutex_);
  return index_.size();
}

std::optional<std::chrono::steady_clock::duration> StoreLists::sinceRead() const {
  const std::int64_t at = readAt_;
  if (at == 0) return std::nullopt;
  return std::chrono::nanoseconds(steadyNow() - at);
}

void StoreLists::watch(Connection& c) {
  c.watchCommits(&commits_);
}

void StoreLists::unwatch(Connection& c) {
  c.unwatchCommits();
}

void StoreLists::written(Connection& c) {
  if (!areasLoaded_ && !storesLoaded_) return;
  refresh(c, storesLoaded_ ? Need::Stores : Need::Areas, true);
}

}  // namespace qinghe::server
