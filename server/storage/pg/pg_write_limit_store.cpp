#include "server/storage/pg/pg_shared_stores.h"

namespace qinghe::server::pg {

bool WriteLimitStore::allow(const std::string& device, std::int64_t now) {
  auto c = pool_->take();
  sweepExpired(*c, "device_writes", lastSweep_, now, kWindow);
  // The row's times within the window, with `now` added when they are fewer than the limit; no
  // row comes back when they are not.
  auto q = c->prepare(
      "INSERT INTO device_writes AS w (device, times, expires_at) VALUES (:device, "
      "ARRAY[CAST(:now AS BIGINT)], CAST(:expires AS BIGINT)) ON CONFLICT (device) DO UPDATE SET "
      "times = ARRAY(SELECT t FROM unnest(w.times) AS t WHERE t > CAST(:since AS BIGINT)) || "
      "CAST(:now AS BIGINT), expires_at = CAST(:expires AS BIGINT) WHERE cardinality(ARRAY("
      "SELECT t FROM unnest(w.times) AS t WHERE t > CAST(:since AS BIGINT))) < CAST(:most AS "
      "INT) RETURNING 1");
  q->bind(":device", device)
      .bind(":now", now)
      .bind(":expires", now + kWindow)
      .bind(":since", now - kWindow)
      .bind(":most", static_cast<std::int64_t>(perMinute_));
  return q->step();
}

}  // namespace qinghe::server::pg
