#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "server/storage/storage.h"

namespace qinghe::server {

// Every field of `store` as the audit log keeps it and the console shows it: key, name, types,
// phone, address, county, town, lat, lon, opening_hours, rest_days, url, directions, cards,
// owner, state, review_note, videos, created_at (Taiwan time), created_by.
nlohmann::json storeFields(const Store& store);

// Appends the text of storeFields(store).dump(-1, ' ', false, error_handler_t::replace) to
// `out`, byte for byte, without building the JSON.
void appendStoreFieldsText(std::string& out, const Store& store);

// A short tag of a device id that tells devices apart without showing the id: the first eight
// hex digits of its SHA-256.
std::string deviceTag(const std::string& device);

}  // namespace qinghe::server
