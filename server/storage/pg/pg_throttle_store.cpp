/*
 * Limits sign-in attempts through rows for the address and account pair, the address and the
 * account. The decision is made inside the database by the single call in admit; succeeded later
 * takes the attempt's time out of those rows again.
 */
#include "server/storage/pg/pg_shared_stores.h"

namespace qinghe::server::pg {

std::optional<std::chrono::milliseconds> ThrottleStore::admit(const std::string& address,
                                                              const std::string& account,
                                                              std::int64_t now) {
  auto c = pool_->take();
  sweepExpired(*c, "signin_failures", lastSweep_, now, kWindow);
  auto q = c->prepare(
      "SELECT qh_signin_admit(:pair, :address, :account, CAST(:now AS BIGINT), "
      "CAST(:window AS BIGINT), CAST(:pair_most AS INT), CAST(:address_most AS INT))");
  q->bind(":pair", pairKey(address, account))
      .bind(":address", addressKey(address))
      .bind(":account", accountKey(account))
      .bind(":now", now)
      .bind(":window", kWindow)
      .bind(":pair_most", static_cast<std::int64_t>(kFailures))
      .bind(":address_most", static_cast<std::int64_t>(kAddressFailures));
  if (!q->step()) return std::nullopt;
  const std::int64_t accountFailures = q->integer(0);
  // A negative count must be caught before the cast, which would turn it into a huge size; -1
  // gives nullopt, while 3 gives delayAfter(3).
  if (accountFailures < 0) return std::nullopt;
  return delayAfter(static_cast<std::size_t>(accountFailures));
}

void ThrottleStore::succeeded(const std::string& address, const std::string& account,
                              std::int64_t now) {
  auto c = pool_->take();
  // One of the times `now` goes from each of the attempt's rows.
  auto q = c->prepare(
      "UPDATE signin_failures SET times = times[1 : array_position(times, CAST(:now AS BIGINT)) "
      "- 1] || times[array_position(times, CAST(:now AS BIGINT)) + 1 :] WHERE key IN (:pair, "
      ":address, :account) AND CAST(:now AS BIGINT) = ANY (times)");
  // With times {10,20,20,30} and now 20, the slices {10} and {20,30} join to {10,20,30}, so an
  // equal time of another attempt stays. Rows without `now` are filtered out, as array_position
  // would be null there and so would the new array.
  q->bind(":pair", pairKey(address, account))
      .bind(":address", addressKey(address))
      .bind(":account", accountKey(account))
      .bind(":now", now)
      .run();
}

}  // namespace qinghe::server::pg
