#pragma once

#include <optional>

#include "server/storage/storage.h"

namespace qinghe::server {

// Listed stores whose opening hours or rest days do not read (hoursReadable), in the order of
// eachStore (creation time, then key), `limit` after the keyset `after`; `total` counts them
// all. Reads every listed store once.
Page<StoreRow> unreadableHours(Storage& storage, const std::optional<TimeKeyset>& after, int limit);

}  // namespace qinghe::server
