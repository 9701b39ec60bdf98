/*
 * Edits the screen history as a plain list of names, where enter() keeps each name unique by
 * erasing it before appending.
 */
#include "app/shell/history.h"

#include <algorithm>

namespace qinghe::app::history {

void enter(List& list, const std::string& name) {
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
  list.push_back(name);
}

void dropLast(List& list) {
  if (!list.empty()) list.pop_back();
}

void dropIfLast(List& list, const std::string& name) {
  if (!list.empty() && list.back() == name) list.pop_back();
}

std::string lastOr(const List& list, const std::string& fallback) {
  return list.empty() ? fallback : list.back();
}

// With [index, shop], leaving shop gives index, while asking for a name that is not last gives
// shop. A list holding only name gives an empty string.
std::string before(const List& list, const std::string& name) {
  if (list.empty()) return {};
  if (list.back() != name) return list.back();
  return list.size() >= 2 ? list[list.size() - 2] : std::string{};
}

}  // namespace qinghe::app::history
