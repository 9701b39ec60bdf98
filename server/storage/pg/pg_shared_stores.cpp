/*
 * Builds the stores that share one connection pool, and gives them a common sweep that deletes
 * expired rows at most once per interval for each `last`.
 */
#include "server/storage/pg/pg_shared_stores.h"

namespace qinghe::server::pg {

void sweepExpired(Connection& c, const char* table, std::atomic<std::int64_t>& last,
                  std::int64_t now, std::int64_t every) {
  std::int64_t seen = last.load();
  while (now - seen >= every) {
    // A failed exchange reloads `seen`, and the loop tests it again: if another thread has just
    // stored 1000 and now is 1000, the difference is 0 and this thread leaves without deleting.
    if (!last.compare_exchange_weak(seen, now)) continue;
    auto q = c.prepare(std::string("DELETE FROM ") + table +
                       " WHERE expires_at <= CAST(:now AS BIGINT)");
    q->bind(":now", now).run();
    return;
  }
}

SharedStores sharedStoresAt(const std::string& url, std::size_t writesPerMinute) {
  auto pool = std::make_shared<ConnectionPool>(url);
  SharedStores stores;
  stores.sessions = std::make_shared<SessionStore>(pool, url);
  stores.throttle = std::make_shared<ThrottleStore>(pool);
  if (writesPerMinute > 0)
    stores.writeLimits = std::make_shared<WriteLimitStore>(pool, writesPerMinute);
  return stores;
}

}  // namespace qinghe::server::pg
