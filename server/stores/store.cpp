/*
 * Converts store states to and from their text names, and rounds average ratings in whole numbers.
 */
#include "server/stores/store.h"

namespace qinghe::server {

const char* toText(StoreState state) {
  switch (state) {
    case StoreState::Listed:
      return "listed";
    case StoreState::Proposed:
      return "proposed";
    case StoreState::Rejected:
      return "rejected";
    case StoreState::Closed:
      return "closed";
  }
  return "listed";
}

// Matches exactly, case included; other text gives nullopt.
std::optional<StoreState> storeStateFromText(const std::string& text) {
  if (text == "listed") return StoreState::Listed;
  if (text == "proposed") return StoreState::Proposed;
  if (text == "rejected") return StoreState::Rejected;
  if (text == "closed") return StoreState::Closed;
  return std::nullopt;
}

// Adds half before dividing: 7 over 2 ratings gives (14 + 2) / 4 = 4.
std::int64_t roundedScore(std::int64_t sum, std::int64_t count) {
  if (count <= 0) return 0;
  return (2 * sum + count) / (2 * count);
}

}  // namespace qinghe::server
