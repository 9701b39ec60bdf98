#pragma once

#include <nlohmann/json.hpp>

#include "server/storage/storage.h"

namespace qinghe::server {

// The proposer as every device may see it: a 19-digit number derived from the device id, which
// stays private (a device acts with its id); "" for the operator's stores.
std::string creatorNumber(const std::string& device);
// The store summary record of the store lists.
nlohmann::json summaryRecord(const StoreRow& row);
// The store detail record, seen by one device.
nlohmann::json detailRecord(const StoreDetail& detail);
nlohmann::json activityRecord(const Activity& activity);
nlohmann::json videoRecord(const Video& video);

}  // namespace qinghe::server
