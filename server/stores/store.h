#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qinghe::server {

// A closed store has left the lists (an operator marked it so); its data stays.
enum class StoreState { Listed, Proposed, Rejected, Closed };

const char* toText(StoreState state);
std::optional<StoreState> storeStateFromText(const std::string& text);

// A store with everything the server keeps about it.
struct Store {
  std::string key;
  std::string name;
  std::vector<std::string> types;
  std::string phone;
  std::string address;
  std::string county;
  std::string town;
  double lat = 0;
  double lon = 0;
  std::string openingHours;
  std::string restDays;
  std::string url;
  std::string directions;
  bool cardsAccepted = false;
  bool ownerProposed = false;  // the proposer said they run the restaurant
  std::string createdBy;       // device id of the proposer, "" for the operator
  std::int64_t createdAt = 0;  // unix seconds
  StoreState state = StoreState::Listed;
  std::string reviewNote;  // the operator's reason on approval or rejection
  std::vector<std::string> videoIds;
};

// Stores given a batch at a time: each call gives the next batch, which stays as it is until
// the next call, or null after the last.
using StoreBatches = std::function<const std::vector<Store>*()>;

// The batches of `stores` alone, which must outlive them.
inline StoreBatches batchOf(const std::vector<Store>& stores) {
  return [&stores, given = false]() mutable -> const std::vector<Store>* {
    if (given) return nullptr;
    given = true;
    return &stores;
  };
}

// A store as the lists show it, with its derived figures.
struct StoreRow {
  Store store;
  std::int64_t rowId = 0;     // the storage's own id of the store
  std::int64_t distance = 0;  // whole metres from the query origin, 0 without origin
  std::int64_t ratingSum = 0;
  std::int64_t ratingCount = 0;
  std::int64_t closedDevices = 0;  // distinct devices that reported the store closed
  std::int64_t sortTime = 0;       // the time the list is ordered by (favourites: when added)
};

// Rounded average rating 0..5, halves rounded up.
std::int64_t roundedScore(std::int64_t sum, std::int64_t count);

}  // namespace qinghe::server
