/*
 * Turns stored records into the forms the console shows: a store as a JSON object, with its state
 * and creation time converted to text, and a device identifier as a short tag.
 */
#include "server/console_records.h"

#include "server/api.h"
#include "server/crypto.h"

namespace qinghe::server {

nlohmann::json storeFields(const Store& s) {
  return {{"key", s.key},
          {"name", s.name},
          {"types", s.types},
          {"phone", s.phone},
          {"address", s.address},
          {"county", s.county},
          {"town", s.town},
          {"lat", s.lat},
          {"lon", s.lon},
          {"opening_hours", s.openingHours},
          {"rest_days", s.restDays},
          {"url", s.url},
          {"directions", s.directions},
          {"cards", s.cardsAccepted},
          {"owner", s.ownerProposed},
          {"state", toText(s.state)},
          {"review_note", s.reviewNote},
          {"videos", s.videoIds},
          {"created_at", taiwanTime(s.createdAt)},
          {"created_by", s.createdBy}};
}

// The first 4 digest bytes give 8 hex digits. The same device always gets the same tag, but with
// 32 bits two devices can share one, so it is no unique key.
std::string deviceTag(const std::string& device) {
  const auto digest = sha256(device);
  return hexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), 4));
}

}  // namespace qinghe::server
