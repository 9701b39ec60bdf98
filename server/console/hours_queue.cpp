/*
 * Builds one page of the listed stores with unreadable hours by scanning all listed stores and
 * filtering them in the callback.
 */
#include "server/console/hours_queue.h"

#include <tuple>

#include "server/stores/opening_hours.h"

namespace qinghe::server {

Page<StoreRow> unreadableHours(Storage& storage, const std::optional<TimeKeyset>& after,
                               int limit) {
  Page<StoreRow> page;
  storage.maintenance().eachStore(StoreState::Listed, [&](const StoreRow& row) {
    const Store& s = row.store;
    if (hoursReadable(s.openingHours, s.restDays)) return true;
    // Counted before the keyset test, so the total is the same on every page.
    ++page.total;
    if (after && std::tie(s.createdAt, s.key) <= std::tie(after->time, after->key)) return true;
    // Keeps up to limit + 1 rows: with a limit of 20, a 21st shows that more follow. The scan goes
    // on afterwards to complete the total.
    if (static_cast<int>(page.rows.size()) <= limit) {
      page.rows.push_back(row);
      page.rows.back().sortTime = s.createdAt;
    }
    return true;
  });
  trimToLimit(page, limit);
  return page;
}

}  // namespace qinghe::server
