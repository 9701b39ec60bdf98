// Synthetic stores for load tests: the same arguments always give the same data.
#pragma once

#include <cstddef>

#include "server/storage/storage.h"

namespace qinghe::bench {

// Changes whenever the data below does, so that databases written before are not reused.
inline constexpr int kSyntheticVersion = 2;

// Areas and types of the app, for the first batch.
server::SeedData syntheticReferenceData();

// Stores first..first+count-1 of a synthetic data set (keys "b0000000", ...), with their
// ratings, closed reports and video links. About a tenth of the stores lie in 台北市; most
// are listed, a few proposed or rejected; names share two-character starts such as 菩提.
server::SeedData syntheticStores(std::size_t first, std::size_t count);

}  // namespace qinghe::bench
