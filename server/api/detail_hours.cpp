/*
 * Fills in the parts of a detail record that depend on the moment of the request, writing into the
 * JSON object the caller already built. The two time fields are left out, not set to null, when
 * there is nothing to tell.
 */
#include "server/api/detail_hours.h"

#include "server/stores/opening_hours.h"
#include "server/stores/taiwan_time.h"

namespace qinghe::server {

void addDetailHours(nlohmann::json& record, const StoreDetail& detail, std::int64_t now) {
  const Store& s = detail.row.store;
  // A store that has closed for good opens no more.
  const OpenStatus status = s.state == StoreState::Closed
                                ? OpenStatus{OpenState::Closed, std::nullopt}
                                : openStatus(s.openingHours, s.restDays, now);
  record["open_now"] = status.state == OpenState::Open     ? "open"
                       : status.state == OpenState::Closed ? "closed"
                                                           : "unknown";
  // taiwanTime writes "YYYY-MM-DD HH:MM:SS"; 16 characters drop the seconds, and 10 in the next
  // line leave the date.
  if (status.nextChange) record["next_change"] = taiwanTime(*status.nextChange).substr(0, 16);
  if (detail.checkedAt) record["checked_at"] = taiwanTime(*detail.checkedAt).substr(0, 10);
}

}  // namespace qinghe::server
