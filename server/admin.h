#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/storage.h"

namespace qinghe::server {

// A malformed `admin` command line (exit status 2).
class AdminUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `qinghe-server admin ...`; args[from] is the admin command.
int runAdmin(const std::vector<std::string>& args, std::size_t from, std::ostream& out,
             std::ostream& err);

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
