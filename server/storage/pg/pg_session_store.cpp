/*
 * Keeps each console session as a row keyed by sessionKeyOf of its token. A session begins with
 * start, which makes the token and inserts the row; find then reads it and moves its expiry
 * forward, while screen reads without writing. Apart from screen, the calls borrow a pooled
 * connection for their own duration. Both reads test expires_at themselves, so a row stops
 * counting once it expires, whether or not a sweep has deleted it.
 */
#include <algorithm>

#include "server/crypto/crypto.h"
#include "server/storage/pg/pg_shared_stores.h"
#include "server/storage/storage_records.h"

namespace qinghe::server::pg {
namespace {

// sessionOf reads these by position, so a change of order here needs the same change there;
// must_change is cast to a number because it is read with integer().
constexpr const char* kColumns =
    "operator, csrf, password_version, CAST(must_change AS INT), one_time_hash, started_at, "
    "last_seen";

// The session a statement's row holds in kColumns' order.
ConsoleSession sessionOf(sql::Statement& q) {
  ConsoleSession s;
  s.operatorName = q.text(0);
  s.csrf = q.text(1);
  s.passwordVersion = q.integer(2);
  s.mustChangePassword = q.integer(3) != 0;
  s.oneTimeHash = q.text(4);
  s.started = q.integer(5);
  s.lastSeen = q.integer(6);
  return s;
}

}  // namespace

SessionStore::SessionStore(std::shared_ptr<ConnectionPool> pool, const std::string& url)
    : pool_(std::move(pool)), url_(url) {}

std::string SessionStore::start(ConsoleSession session, std::int64_t now) {
  const std::string token = hexOf(randomBytes(32));
  session.csrf = hexOf(randomBytes(32));
  // Declared before the statement, so the statement's handle is destroyed first and the connection
  // goes back to the pool after it.
  auto c = pool_->take();
  sweepExpired(*c, "console_sessions", lastSweep_, now, kIdle);
  auto q = c->prepare(
      "INSERT INTO console_sessions (token_hash, operator, csrf, password_version, must_change, "
      "one_time_hash, started_at, last_seen, expires_at) VALUES (:key, :operator, :csrf, "
      "CAST(:version AS BIGINT), CAST(:must AS INT) <> 0, :one_time, CAST(:now AS BIGINT), "
      "CAST(:now AS BIGINT), CAST(:expires AS BIGINT))");
  q->bind(":key", sessionKeyOf(token))
      .bind(":operator", session.operatorName)
      .bind(":csrf", session.csrf)
      .bind(":version", session.passwordVersion)
      .bind(":must", session.mustChangePassword ? 1 : 0)
      .bind(":one_time", session.oneTimeHash)
      .bind(":now", now)
      .bind(":expires", now + std::min(kIdle, kLifetime))
      .run();
  return token;
}

std::optional<ConsoleSession> SessionStore::find(const std::string& token, std::int64_t now) {
  if (token.empty()) return std::nullopt;
  auto c = pool_->take();
  // The row is written once a second at most, however many requests come in it.
  auto q = c->prepare(
      std::string("WITH live AS (SELECT ") + kColumns +
      " FROM console_sessions WHERE token_hash = :key AND expires_at > CAST(:now AS BIGINT)), "
      "touched AS (UPDATE console_sessions SET last_seen = CAST(:now AS BIGINT), expires_at = "
      "LEAST(CAST(:idle_end AS BIGINT), started_at + CAST(:lifetime AS BIGINT)) WHERE "
      "token_hash = :key AND expires_at > CAST(:now AS BIGINT) AND last_seen < CAST(:now AS "
      "BIGINT)) SELECT * FROM live");
  // The new expiry is the earlier of now + kIdle and started_at + kLifetime: with limits of 100
  // and 250, a session started at 1000 and used at 1200 ends at 1250, not 1300.
  q->bind(":now", now)
      .bind(":idle_end", now + kIdle)
      .bind(":lifetime", kLifetime)
      .bind(":key", sessionKeyOf(token));
  if (!q->step()) return std::nullopt;
  ConsoleSession session = sessionOf(*q);
  // Both parts of the WITH see one snapshot, so the row returned still has the last_seen from
  // before the update.
  session.lastSeen = now;
  return session;
}

std::optional<ConsoleSession> SessionStore::screen(const std::string& token, std::int64_t now) {
  if (token.empty()) return std::nullopt;
  // The lock is held until the row has been read, since it guards both the creation of screening_
  // and its use.
  std::unique_lock lock(screenMutex_, std::try_to_lock);
  if (!lock.owns_lock()) throw StorageError("the console's session check is busy");
  if (!screening_) screening_ = std::make_unique<Connection>(url_);
  auto q = screening_->prepare(std::string("SELECT ") + kColumns +
                               " FROM console_sessions WHERE token_hash = :key AND expires_at > "
                               "CAST(:now AS BIGINT)");
  q->bind(":key", sessionKeyOf(token)).bind(":now", now);
  if (!q->step()) return std::nullopt;
  return sessionOf(*q);
}

void SessionStore::passwordChanged(const std::string& token, std::int64_t version) {
  auto c = pool_->take();
  // Only this token's row gets the new version; the operator's other sessions keep the one they
  // had. An unknown token matches no row and changes nothing.
  auto q = c->prepare(
      "UPDATE console_sessions SET password_version = CAST(:version AS BIGINT), must_change = "
      "false WHERE token_hash = :key");
  q->bind(":version", version).bind(":key", sessionKeyOf(token)).run();
}

void SessionStore::end(const std::string& token) {
  auto c = pool_->take();
  auto q = c->prepare("DELETE FROM console_sessions WHERE token_hash = :key");
  q->bind(":key", sessionKeyOf(token)).run();
}

}  // namespace qinghe::server::pg
