#pragma once

#include <cstdint>
#include <vector>

#include "server/stores/store.h"

namespace qinghe::server {

// A listed store that may be the same as a proposal.
struct LikelyDuplicate {
  StoreRow store;
  std::int64_t metres = 0;
  bool samePhone = false;
  bool sameName = false;  // the same folded name within 200 m
};

// Listed stores with the same folded name within 200 m of `proposal`, or the same phone number.
std::vector<LikelyDuplicate> likelyDuplicates(const Store& proposal,
                                              const std::vector<StoreRow>& listed);

}  // namespace qinghe::server
