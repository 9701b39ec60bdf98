#pragma once

#include <string>
#include <vector>

namespace qinghe::app {

// One county of the backend's area list and its towns.
struct Area {
  std::string county;
  std::vector<std::string> area;

  friend bool operator==(const Area&, const Area&) = default;
};

}  // namespace qinghe::app
