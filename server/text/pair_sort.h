#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace qinghe::server {

// Sorts pairs of integers as std::sort does (by first, then second), in a few linear passes:
// many times faster for the million pairs of a large import.
void sortPairs(std::vector<std::pair<std::int64_t, std::int64_t>>& pairs);

}  // namespace qinghe::server
