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

// Thrown by a load that stops because the lists are being destroyed.
struct Stopped {};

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

StoreLists::StoreLists(Connect connect)
    : connect_(std::move(connect)),
      index_(std::make_unique<StoreIndex>()),
      changedRows_(std::string(kColumns) + " WHERE id IN (", 1, ")", false),
      refresher_([this] { run(); }) {}

StoreLists::~StoreLists() {
  {
    std::lock_guard lock(stateMutex_);
    stopping_ = true;
    stop_ = true;
  }
  wake_.notify_all();
  rounds_.notify_all();
  refresher_.join();
}

std::shared_ptr<StoreLists> StoreLists::of(const std::string& name, const Connect& connect) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<StoreLists>> open;
  std::lock_guard lock(mutex);
  for (auto it = open.begin(); it != open.end();) {
    it = it->second.expired() ? open.erase(it) : std::next(it);
  }
  auto& slot = open[name];
  auto lists = slot.lock();
  if (!lists) {
    lists = std::make_shared<StoreLists>(connect);
    slot = lists;
  }
  return lists;
}

bool StoreLists::loaded() const {
  return areasLoaded_ && storesLoaded_;
}

std::size_t StoreLists::size() {
  auto lock = shared();
  return index_ ? index_->size() : 0;
}

std::optional<std::chrono::steady_clock::duration> StoreLists::sinceRead() const {
  const std::int64_t at = readAt_;
  if (at == 0) return std::nullopt;
  return std::chrono::steady_clock::now() -
         std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(at));
}

std::shared_lock<std::shared_mutex> StoreLists::shared() {
  { std::lock_guard pass(turnstile_); }
  return std::shared_lock(mutex_);
}

std::unique_lock<std::shared_mutex> StoreLists::exclusive() {
  std::lock_guard pass(turnstile_);
  return std::unique_lock(mutex_);
}

void StoreLists::run() {
  std::unique_ptr<Connection> c;
  auto next = std::chrono::steady_clock::now();
  std::unique_lock state(stateMutex_);
  while (true) {
    wake_.wait_until(state, next, [&] { return stopping_ || nudged_; });
    if (stopping_) break;
    nudged_ = false;
    const std::uint64_t round = ++roundsStarted_;
    const std::uint64_t commits = commits_.load();
    // Rounds start one interval apart, however long one takes.
    next = std::chrono::steady_clock::now() + kPollInterval;
    state.unlock();
    bool ok = true;
    try {
      if (!c) c = connect_();
      refresh(*c);
    } catch (const Stopped&) {
      state.lock();
      break;
    } catch (const std::exception&) {
      // Without the database the lists go on answering from memory and the next round reads
      // what changed meanwhile, from the last change read.
      ok = false;
    }
    state.lock();
    pollFailed_ = !ok;
    if (ok) {
      commitsApplied_ = commits;
      readAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    roundsDone_ = round;
    rounds_.notify_all();
  }
  roundsDone_ = roundsStarted_;
  rounds_.notify_all();
  state.unlock();
}

void StoreLists::refresh(Connection& c) {
  ReadTransaction t(c);
  if (!storesLoaded_) {
    loadAll(c);
  } else if (c.history() != history_) {
    // A promoted standby in place of the server read before: the last changes read may be
    // missing there, and its change numbers may go on from before them.
    loadAgain(c);
  } else {
    readChanges(c);
  }
}

void StoreLists::loadAll(Connection& c) {
  history_ = c.history();
  const std::int64_t seq = lastChange(c);
  readAreas(c);
  areasLoaded_ = true;
  auto index = readStores(c);
  {
    auto lock = exclusive();
    index_.swap(index);
  }
  seq_ = seq;
  storesLoaded_ = true;
}

void StoreLists::readAreas(Connection& c) {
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
  auto lock = exclusive();
  areas_.swap(areas);
  counties_.swap(counties);
}

std::unique_ptr<StoreIndex> StoreLists::readStores(Connection& c) {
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
  auto index = std::make_unique<StoreIndex>();
  index->reserve(maxId);
  // In name order, the order of the lists by name, which then only grow at their ends; in
  // pages, so that a PostgreSQL result (read whole) holds one page at a time. Keys are never
  // empty, so ("", "") comes before every store.
  constexpr std::int64_t kPage = 20000;
  std::string lastName, lastKey;
  for (std::int64_t read = kPage; read == kPage;) {
    if (stop_) throw Stopped{};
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
      index->put(row);
      ++read;
    }
  }
  index->shrink();
  return index;
}

void StoreLists::readChanges(Connection& c) {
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
  if (changed.size() > kMostChanges) {
    loadAgain(c);
    return;
  }
  bool areasChanged = false;
  std::vector<std::int64_t> stores;
  for (auto id : changed) {
    if (id == 0) {
      areasChanged = true;
    } else {
      stores.push_back(id);
    }
  }
  std::vector<StoreRow> rows;
  std::unordered_set<std::int64_t> found;
  sql::eachRows(
      c, changedRows_, stores.size(),
      [&](Statement& q, std::size_t i, int at) { q.bindAt(at, stores[i]); },
      [&](Statement& q) {
        rows.push_back(rowFrom(q));
        found.insert(rows.back().rowId);
      });
  std::vector<std::int64_t> gone;
  for (auto id : stores) {
    if (!found.count(id)) gone.push_back(id);
  }
  extras_.add(c, rows);
  if (areasChanged) readAreas(c);
  if (!rows.empty() || !gone.empty()) {
    auto lock = exclusive();
    for (const auto& row : rows)
      index_->put(row);
    for (auto id : gone)
      index_->remove(id);
  }
  seq_ = last;
}

// A load cut short keeps the lists as they were: they load again whole at the next round. Reads
// meanwhile answer from the lists as they are rather than wait for it.
void StoreLists::loadAgain(Connection& c) {
  setReloading(true);
  struct Done {
    StoreLists& lists;
    ~Done() { lists.setReloading(false); }
  } done{*this};
  const std::string history = c.history();
  const std::int64_t last = lastChange(c);
  readAreas(c);
  auto index = readStores(c);
  {
    auto lock = exclusive();
    index_.swap(index);
  }
  seq_ = last;
  history_ = history;
}  // the old index is freed here, outside the lock

void StoreLists::setReloading(bool on) {
  {
    std::lock_guard state(stateMutex_);
    reloading_ = on;
  }
  rounds_.notify_all();
}

void StoreLists::await(bool stores, std::chrono::milliseconds catchUp, bool waitOutReload) {
  const auto ready = [&] { return stores ? storesLoaded_.load() : areasLoaded_.load(); };
  if (ready() && commitsApplied_ >= commits_) return;
  std::unique_lock state(stateMutex_);
  if (!ready()) {
    // A round that fails before the load finished answers the wait, as the database would.
    const std::uint64_t after = roundsStarted_;
    rounds_.wait_for(state, kFirstLoadWait,
                     [&] { return ready() || stopping_ || (roundsDone_ >= after && pollFailed_); });
    if (!ready()) throw StorageError("the store lists are not loaded");
  }
  const std::uint64_t commits = commits_.load();
  if (commitsApplied_ >= commits || (reloading_ && !waitOutReload)) return;
  // The round under way may have begun before those commits: the next one takes them in.
  const std::uint64_t need = roundsStarted_ + 1;
  nudged_ = true;
  wake_.notify_one();
  rounds_.wait_for(state, catchUp, [&] {
    return commitsApplied_ >= commits || roundsDone_ >= need || stopping_ ||
           (reloading_ && !waitOutReload);
  });
}

Page<StoreRow> StoreLists::find(Connection& c, const StoreQuery& query) {
  await(true, kReadCatchUpWait, false);
  // A name search reads the ids of its name piece through `c` before it takes the lock; without
  // the database (the last round failed, or this read does) it checks every name in memory.
  std::optional<StoreIndex::PieceRange> range;
  std::vector<std::int64_t> ids;
  bool haveIds = false;
  bool noDatabase = false;
  for (int attempt = 0;; ++attempt) {
    {
      auto lock = shared();
      const auto now = index_->pieceRange(query);
      // Asked again when the lists changed the piece since it was read, once.
      if (!now || noDatabase || (haveIds && now == range) || attempt == 2) {
        const auto pieces = [&](std::uint64_t first, std::uint64_t last,
                                std::vector<std::int64_t>& out) {
          if (!haveIds || range != StoreIndex::PieceRange{first, last}) return false;
          out = std::move(ids);
          return true;
        };
        return index_->find(query, pieces);
      }
      range = now;
    }
    haveIds = false;
    ids.clear();
    if (pollFailed_) {
      noDatabase = true;
      continue;
    }
    try {
      auto q =
          c.prepare("SELECT store_id FROM store_name_pieces WHERE piece BETWEEN :first AND :last");
      q->bind(":first", static_cast<std::int64_t>(range->first))
          .bind(":last", static_cast<std::int64_t>(range->last));
      while (q->step())
        ids.push_back(q->integer(0));
      haveIds = true;
    } catch (const StorageError&) {
      ids.clear();
      noDatabase = true;
    }
  }
}

bool StoreLists::isCounty(Connection&, const std::string& name) {
  await(false, kReadCatchUpWait, false);
  auto lock = shared();
  return counties_.count(name) > 0;
}

std::vector<Area> StoreLists::areas(Connection&) {
  await(false, kReadCatchUpWait, false);
  auto lock = shared();
  return areas_;
}

void StoreLists::checkInvariants() {
  await(true, kWriteCatchUpWait, true);
  auto lock = shared();
  index_->checkInvariants();
}

void StoreLists::watch(Connection& c) {
  c.watchCommits(&commits_);
}

void StoreLists::unwatch(Connection& c) {
  c.unwatchCommits();
}

void StoreLists::written(Connection&) {
  if (!loaded()) return;
  await(true, kWriteCatchUpWait, true);
}

}  // namespace qinghe::server
