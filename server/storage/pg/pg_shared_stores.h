#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "server/storage/pg/pg_pool.h"
#include "server/storage/shared_stores.h"

namespace qinghe::server::pg {

// The console's sessions in console_sessions, one row per session by the SHA-256 of its token
// (the token itself is never stored); one statement per call. Any thread.
class SessionStore final : public server::SessionStore {
 public:
  // screen() opens a connection of its own to `url`.
  SessionStore(std::shared_ptr<ConnectionPool> pool, const std::string& url);

  std::string start(ConsoleSession session, std::int64_t now) override;
  std::optional<ConsoleSession> find(const std::string& token, std::int64_t now) override;
  // Reads without counting a use, on a connection of its own; throws StorageError when another
  // thread is using it, so that a request header never waits for another.
  std::optional<ConsoleSession> screen(const std::string& token, std::int64_t now) override;
  void passwordChanged(const std::string& token, std::int64_t version) override;
  void end(const std::string& token) override;

 private:
  std::shared_ptr<ConnectionPool> pool_;
  std::string url_;
  std::mutex screenMutex_;
  std::unique_ptr<Connection> screening_;  // opened by the first screen()
  std::atomic<std::int64_t> lastSweep_{0};
};

// The failed sign-ins in signin_failures, one row per key with its recent times; an attempt is
// admitted or refused by one call of qh_signin_admit, which locks the attempt's rows, so that
// attempts in several processes at once cannot pass the limit together. Any thread.
class ThrottleStore final : public server::ThrottleStore {
 public:
  explicit ThrottleStore(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}

  std::optional<std::chrono::milliseconds> admit(const std::string& address,
                                                 const std::string& account,
                                                 std::int64_t now) override;
  void succeeded(const std::string& address, const std::string& account, std::int64_t now) override;

 private:
  std::shared_ptr<ConnectionPool> pool_;
  std::atomic<std::int64_t> lastSweep_{0};
};

// The devices' recent writes in device_writes, one row per device with the times of its writes
// in the last minute; a write is counted or refused by one upsert, which waits for the row's lock,
// so that writes in several processes at once cannot pass the limit together. Any thread.
class WriteLimitStore final : public server::WriteLimitStore {
 public:
  WriteLimitStore(std::shared_ptr<ConnectionPool> pool, std::size_t perMinute)
      : pool_(std::move(pool)), perMinute_(perMinute) {}

  bool allow(const std::string& device, std::int64_t now) override;

 private:
  std::shared_ptr<ConnectionPool> pool_;
  std::size_t perMinute_;
  std::atomic<std::int64_t> lastSweep_{0};
};

// The three stores on the database at `url`, whose schema is up to date, on one pool of
// connections; no write limit when `writesPerMinute` is 0.
SharedStores sharedStoresAt(const std::string& url, std::size_t writesPerMinute);

// Deletes the rows of `table` (a name of the schema, never outside input) expired by `now`, once
// for each `every` seconds of `now` across the threads that share `last`.
void sweepExpired(Connection& c, const char* table, std::atomic<std::int64_t>& last,
                  std::int64_t now, std::int64_t every);

}  // namespace qinghe::server::pg
