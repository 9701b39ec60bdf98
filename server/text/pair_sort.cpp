/*
 * Sorts short inputs with std::sort and longer ones with a radix sort in 16-bit digits, from the
 * lowest digit up. The pass over second has to come before the one over first: each pass is
 * stable, so pairs with equal first keep their order by second.
 */
#include "server/text/pair_sort.h"

#include <algorithm>
#include <array>

namespace qinghe::server {
namespace {

using Pair = std::pair<std::int64_t, std::int64_t>;

// Below this, a comparison sort is as quick.
constexpr std::size_t kFewPairs = 4096;
constexpr int kDigitBits = 16;
constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << kDigitBits) - 1;

// A stable pass over one digit of the unsigned distance from the least value of `member`.
template <auto member>
void sortBy(std::vector<Pair>& pairs, std::vector<Pair>& scratch) {
  const auto [low, high] =
      std::minmax_element(pairs.begin(), pairs.end(),
                          [](const Pair& a, const Pair& b) { return a.*member < b.*member; });
  const auto least = static_cast<std::uint64_t>((*low).*member);
  // Unsigned subtraction wraps, so distances are right for negative values too: from -3 to 5 it is
  // 8.
  const std::uint64_t span = static_cast<std::uint64_t>((*high).*member) - least;
  // Digits above the span are zero in every pair and are skipped: a span of 70000 takes two
  // passes, a span of 0 none.
  for (int shift = 0; shift < 64 && (span >> shift) != 0; shift += kDigitBits) {
    const auto digit = [&](const Pair& p) {
      return ((static_cast<std::uint64_t>(p.*member) - least) >> shift) & kDigitMask;
    };
    // Counts sit one slot up, so the running sum turns starts[d] into the first index for digit d.
    std::vector<std::size_t> starts(kDigitMask + 2, 0);
    for (const auto& p : pairs)
      ++starts[digit(p) + 1];
    for (std::size_t d = 0; d <= kDigitMask; ++d)
      starts[d + 1] += starts[d];
    for (const auto& p : pairs)
      scratch[starts[digit(p)]++] = p;
    pairs.swap(scratch);
  }
}

}  // namespace

void sortPairs(std::vector<Pair>& pairs) {
  if (pairs.size() < kFewPairs) {
    std::sort(pairs.begin(), pairs.end());
    return;
  }
  std::vector<Pair> scratch(pairs.size());
  sortBy<&Pair::second>(pairs, scratch);
  sortBy<&Pair::first>(pairs, scratch);
}

}  // namespace qinghe::server
