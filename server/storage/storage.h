#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/stores/areas.h"
#include "server/stores/store.h"

namespace qinghe::server {

class ConsoleStorage;
class StoreLists;
class TransferStorage;

enum class StoreOrder { Distance, RatingThenDistance, Name };

// The keyset of the last record of the previous page.
struct StoreKeyset {
  std::int64_t score = 0;
  std::int64_t distance = 0;
  std::string name;
  std::string key;
};

struct StoreQuery {
  std::optional<std::string> county;
  std::optional<std::string> town;
  std::vector<std::string> types;             // empty: every type
  std::optional<std::string> foldedNamePart;  // folded text the folded name must contain
  double originLat = 0;
  double originLon = 0;
  StoreOrder order = StoreOrder::Distance;
  std::optional<StoreKeyset> after;
  int limit = 10;
};

template <typename T>
struct Page {
  std::vector<T> rows;
  std::int64_t total = 0;
  bool more = false;  // records follow the last row
};

// Cuts rows read with one more than `limit` down to `limit`, noting that more follow.
template <typename T>
void trimToLimit(Page<T>& page, int limit) {
  if (static_cast<int>(page.rows.size()) > limit) {
    page.rows.resize(static_cast<std::size_t>(limit));
    page.more = true;
  }
}

struct TimeKeyset {
  std::int64_t time = 0;
  std::string key;
};

struct ReportKindCount {
  int kind = 0;
  std::int64_t count = 0;
};

struct StoreDetail {
  StoreRow row;
  int deviceStars = 0;  // this device's rating, 0 when none
  bool deviceFavourite = false;
  std::vector<ReportKindCount> reports;  // kinds with at least one report, in kind order
  // Unix seconds of the latest operator approval, correction, confirmation or reopening.
  std::optional<std::int64_t> checkedAt;
};

enum class WriteOutcome { Done, UnknownStore, Duplicate };

struct Counts {
  std::int64_t activities = 0;
  std::int64_t listedStores = 0;
  std::int64_t favourites = 0;
  std::int64_t videos = 0;
  std::int64_t proposals = 0;
};

struct Activity {
  std::int64_t id = 0;
  std::string name;
  std::string image;
  std::string startDate;
  std::string endDate;
  std::string dateTime;
  std::string address;
  std::string url;
  std::string phone;
};

struct ActivityKeyset {
  std::string startDate;
  std::int64_t id = 0;
};

struct VideoStore {
  std::string key;
  std::string name;
};

struct Video {
  std::string id;
  std::string title;
  std::string presenter;
  std::string duration;
  std::vector<std::string> tags;
  std::string category;
  std::string publishedAt;
  std::string description;
  std::int64_t viewCount = 0;
  std::vector<VideoStore> stores;  // linked stores (on write only `key` is read)
};

struct VideoKeyset {
  std::string publishedAt;
  std::string id;
};

struct VideoQuery {
  std::optional<std::string> category;    // videos of this category
  std::optional<std::string> foldedText;  // else: folded title, presenter or tags contain it
  std::optional<VideoKeyset> after;
  int limit = 10;
};

struct Report {
  std::string storeKey;
  std::string storeName;
  std::string device;
  int kind = 0;
  std::string remark;
  std::int64_t time = 0;
};

// Everything a first start or `seed-demo` loads.
struct SeedData {
  std::vector<Area> areas;
  std::vector<std::string> restaurantTypes;
  std::vector<Store> stores;
  struct Rating {
    std::string storeKey, device;
    int stars = 0;
  };
  std::vector<Rating> ratings;
  std::vector<Report> reports;
  std::vector<Activity> activities;
  std::vector<Video> videos;
};

// Thrown by storage on a failure of the database itself (not on a refused request).
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One connection to the database; used by one thread at a time. Every write is durable when
// the call returns.
class Storage {
 public:
  virtual ~Storage() = default;

  // Devices.
  virtual void touchDevice(const std::string& device, std::int64_t now) = 0;

  // Store lists and pages. The rows of findStores carry what the lists show: no opening
  // hours, rest days, url, directions, cards or review note.
  virtual Page<StoreRow> findStores(const StoreQuery& query) = 0;
  virtual std::optional<StoreDetail> storeDetail(const std::string& key,
                                                 const std::string& device) = 0;
  virtual Page<StoreRow> favourites(const std::string& device,
                                    const std::optional<TimeKeyset>& after, int limit) = 0;
  virtual Page<StoreRow> proposals(const std::optional<TimeKeyset>& after, int limit) = 0;

  // Per-device writes. A store is known while it is listed or proposed.
  virtual WriteOutcome addFavourite(const std::string& device, const std::string& key,
                                    std::int64_t now) = 0;
  virtual WriteOutcome removeFavourite(const std::string& device, const std::string& key) = 0;
  virtual WriteOutcome rate(const std::string& device, const std::string& key, int stars,
                            std::int64_t now) = 0;
  // Duplicate: the device reported this kind for this store less than `window` seconds ago.
  virtual WriteOutcome report(const std::string& device, const std::string& key, int kind,
                              const std::string& remark, std::int64_t now, std::int64_t window) = 0;
  // Stores the proposal with a fresh key, which it returns.
  virtual std::string propose(Store store) = 0;

  // Reference data.
  virtual Counts counts(const std::string& device) = 0;
  virtual std::vector<std::string> restaurantTypes() = 0;
  virtual std::vector<Area> areas() = 0;
  virtual bool isCounty(const std::string& name) = 0;
  virtual Page<Activity> activities(const std::optional<ActivityKeyset>& after, int limit) = 0;
  virtual Page<Video> videos(const VideoQuery& query) = 0;
  virtual bool isCategory(const std::string& name) = 0;

  // Settings (name -> text).
  virtual std::optional<std::string> setting(const std::string& name) = 0;
  virtual void setSetting(const std::string& name, const std::string& value) = 0;

  // Operator.
  virtual std::vector<StoreRow> allStores(std::optional<StoreState> state) = 0;
  // The stores of allStores, in its order, handed to `visit` one at a time while it answers true
  // (the memory of one store at a time); `visit` must not use this storage.
  virtual void eachStore(std::optional<StoreState> state,
                         const std::function<bool(const StoreRow&)>& visit) = 0;
  virtual std::optional<Store> store(const std::string& key) = 0;
  // False when there is no proposal with this key.
  virtual bool review(const std::string& key, StoreState verdict, const std::string& note) = 0;
  virtual std::vector<Report> reports(const std::optional<std::string>& storeKey) = 0;
  // Writes all stores in one transaction (a store with an existing key is replaced).
  virtual void importStores(const std::vector<Store>& stores) = 0;
  virtual std::int64_t storeCount() = 0;
  // Loads demo or initial data in one transaction.
  virtual void seed(const SeedData& data) = 0;

  // The web console's accounts, queues and audited actions, on this connection.
  virtual ConsoleStorage& console() = 0;

  // The store lists this storage answers from, shared by its database's connections in this
  // process; none for a storage without lists in memory.
  virtual StoreLists* lists() { return nullptr; }

  // The devices' transfer codes, on this connection.
  virtual TransferStorage& transfers() = 0;
};

// A database: hands out one connection per thread.
class Database {
 public:
  virtual ~Database() = default;
  virtual std::unique_ptr<Storage> connect() = 0;
  // The secret that signs page tokens, when the database keeps one for every process that
  // shares it; nullopt when each data folder keeps its own.
  virtual std::optional<std::string> sharedSecret() { return std::nullopt; }
};

// Opens the database named by `url` ("sqlite:PATH" or "postgresql://USER@HOST:PORT/DB") and
// applies pending migrations.
// Throws StorageError when the URL is not supported or the database cannot be opened.
std::unique_ptr<Database> openDatabase(const std::string& url);

}  // namespace qinghe::server
