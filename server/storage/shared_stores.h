#pragma once

#include <memory>

#include "server/storage/session_store.h"
#include "server/storage/throttle_store.h"
#include "server/storage/write_limit_store.h"

namespace qinghe::server {

// What a database keeps for every process that shares it, besides the data: the console's
// sessions and sign-in throttle, and the per-device write limit (none when there is no limit).
struct SharedStores {
  std::shared_ptr<SessionStore> sessions;
  std::shared_ptr<ThrottleStore> throttle;
  std::shared_ptr<WriteLimitStore> writeLimits;
};

}  // namespace qinghe::server
