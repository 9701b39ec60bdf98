#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace qinghe::app {

// A list whose entries are named by position counted from 1, as the app's texts and
// menus are: `strings(7)` is the seventh entry. It is a std::vector in every other way.
template <class T>
class OneBased : public std::vector<T> {
 public:
  using std::vector<T>::vector;

  // The entry at `position` (1 is the first); throws std::out_of_range outside 1..size().
  const T& operator()(std::size_t position) const { return this->at(position - 1); }
  T& operator()(std::size_t position) { return this->at(position - 1); }

  // The position (from 1) of the first entry equal to `value`, if any.
  std::optional<std::size_t> positionOf(const T& value) const {
    for (std::size_t i = 0; i < this->size(); ++i) {
      if ((*this)[i] == value) return i + 1;
    }
    return std::nullopt;
  }
};

}  // namespace qinghe::app
