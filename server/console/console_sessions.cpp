/*
 * Keeps console sessions and recent sign-in attempts in maps, each class guarding its own with one
 * mutex. A session is stored under a key derived from its token; the token itself goes only to the
 * caller of start. The limiter counts an attempt as failed as soon as admit lets it through, and
 * succeeded takes it back, so a caller must pass both the same time. Both classes drop old entries
 * on access and in an occasional sweep of the whole map.
 */
#include "server/console/console_sessions.h"

#include <algorithm>

#include "server/crypto/crypto.h"

namespace qinghe::server {
namespace {

// Both limits are strict: a session idle for exactly kIdle has ended, and activity never extends
// kLifetime.
bool live(const ConsoleSession& s, std::int64_t now) {
  return now - s.lastSeen < SessionTable::kIdle && now - s.started < SessionTable::kLifetime;
}

}  // namespace

std::string SessionTable::start(ConsoleSession session, std::int64_t now) {
  const std::string token = hexOf(randomBytes(32));
  session.csrf = hexOf(randomBytes(32));
  session.started = now;
  session.lastSeen = now;
  std::lock_guard lock(mutex_);
  // find drops only the session it is asked for, so this sweep removes those whose token never
  // comes back. It runs at most once per kIdle.
  if (now - lastSweep_ >= kIdle) {
    for (auto it = sessions_.begin(); it != sessions_.end();)
      it = live(it->second, now) ? std::next(it) : sessions_.erase(it);
    lastSweep_ = now;
  }
  sessions_[sessionKeyOf(token)] = std::move(session);
  return token;
}

std::optional<ConsoleSession> SessionTable::find(const std::string& token, std::int64_t now) {
  if (token.empty()) return std::nullopt;
  const std::string key = sessionKeyOf(token);
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  if (!live(it->second, now)) {
    sessions_.erase(it);
    return std::nullopt;
  }
  // Each successful find restarts the idle period. The caller gets a copy, so nothing it holds
  // points into the map once the lock is released.
  it->second.lastSeen = now;
  return it->second;
}

// Updates only this token's session; other sessions keep the password version they had.
void SessionTable::passwordChanged(const std::string& token, std::int64_t version) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionKeyOf(token));
  if (it == sessions_.end()) return;
  it->second.passwordVersion = version;
  it->second.mustChangePassword = false;
}

void SessionTable::end(const std::string& token) {
  std::lock_guard lock(mutex_);
  sessions_.erase(sessionKeyOf(token));
}

// Drops expired times from the front, which works because they are added oldest first. The caller
// must hold mutex_, as for forget.
std::size_t LoginLimiter::count(const std::string& key, std::int64_t now) {
  auto it = failures_.find(key);
  if (it == failures_.end()) return 0;
  auto& times = it->second;
  while (!times.empty() && times.front() <= now - kWindow)
    times.pop_front();
  if (times.empty()) {
    failures_.erase(it);
    return 0;
  }
  return times.size();
}

void LoginLimiter::forget(const std::string& key, std::int64_t now) {
  auto it = failures_.find(key);
  if (it == failures_.end()) return;
  auto& times = it->second;
  for (auto t = times.rbegin(); t != times.rend(); ++t) {
    if (*t == now) {
      // A reverse iterator's base() is one element further on, so next(t).base() points at the
      // element t names. Only one entry goes, and other attempts in the same second stay counted.
      times.erase(std::next(t).base());
      break;
    }
  }
  if (times.empty()) failures_.erase(it);
}

std::optional<std::chrono::milliseconds> LoginLimiter::admit(const std::string& address,
                                                             const std::string& account,
                                                             std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (now - lastSweep_ >= kWindow) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      while (!it->second.empty() && it->second.front() <= now - kWindow)
        it->second.pop_front();
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
    lastSweep_ = now;
  }
  // A refused attempt is not recorded, so retrying does not prolong the refusal. The account's own
  // count never refuses, it only sets the delay.
  if (count(pairKey(address, account), now) >= kFailures ||
      count(addressKey(address), now) >= kAddressFailures)
    return std::nullopt;
  const std::chrono::milliseconds delay = delayAfter(count(accountKey(account), now));
  // Recorded under the same lock as the check, so parallel attempts cannot all pass on the same
  // count.
  failures_[pairKey(address, account)].push_back(now);
  failures_[addressKey(address)].push_back(now);
  failures_[accountKey(account)].push_back(now);
  return delay;
}

void LoginLimiter::succeeded(const std::string& address, const std::string& account,
                             std::int64_t now) {
  std::lock_guard lock(mutex_);
  forget(pairKey(address, account), now);
  forget(addressKey(address), now);
  forget(accountKey(account), now);
}

}  // namespace qinghe::server
