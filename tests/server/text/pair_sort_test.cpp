/*
 * Checks sortPairs against std::sort on pairs of 64-bit numbers, from no pairs up to 50,000, with
 * many repeats and with values at both ends of the range. The random engines have fixed seeds, so
 * each run sorts the same pairs.
 */
#include "server/text/pair_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace qinghe::server {
namespace {

using Pairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Pairs drawn from `values`, with repeats, in random order.
Pairs drawn(std::size_t count, const std::vector<std::int64_t>& values, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Pairs pairs;
  // With a count above 0 `values` must not be empty, since its size is the divisor.
  for (std::size_t i = 0; i < count; ++i)
    pairs.emplace_back(values[random() % values.size()], values[random() % values.size()]);
  return pairs;
}

TEST(PairSort, SortsAsStdSortDoes) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> wide;
  std::mt19937_64 random(7);
  // The cast turns the upper half of the unsigned draws into negative numbers, so both signs
  // occur.
  for (int i = 0; i < 500; ++i)
    wide.push_back(static_cast<std::int64_t>(random()));
  struct Case {
    const char* what;
    std::size_t count;
    std::vector<std::int64_t> values;
  };
  const std::vector<Case> cases = {
      {"empty", 0, {1}},
      {"few, below the linear passes", 100, {3, -1, 7, 0}},
      {"one value throughout", 20000, {42}},
      {"name pieces and store ids", 50000, {1, 2, 99999, 1 << 20, std::int64_t{1} << 41}},
      {"negative and extreme values", 50000, {kMin, kMin + 1, -65536, -1, 0, 1, 65536, kMax}},
      {"the whole range", 50000, wide},
  };
  for (const auto& c : cases) {
    Pairs pairs = drawn(c.count, c.values, c.count);
    Pairs expected = pairs;
    std::sort(expected.begin(), expected.end());
    sortPairs(pairs);
    EXPECT_EQ(pairs, expected) << c.what;
  }
}

}  // namespace
}  // namespace qinghe::server
