#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "server/storage/storage.h"

namespace qinghe::server {

// Adds to a store detail record what is computed at request time `now` (unix seconds):
// `open_now` ("open", "closed" or "unknown"), `next_change` (Taiwan time "YYYY-MM-DD HH:MM" of
// the next opening or closing, when known; a store closed for good is "closed" with none) and
// `checked_at` (the Taiwan date "YYYY-MM-DD" of the latest operator check, when there is one).
void addDetailHours(nlohmann::json& record, const StoreDetail& detail, std::int64_t now);

}  // namespace qinghe::server
