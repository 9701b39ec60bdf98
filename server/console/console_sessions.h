#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "server/storage/session_store.h"
#include "server/storage/throttle_store.h"

namespace qinghe::server {

// The console's sessions in memory (a restart signs every operator out); any thread.
class SessionTable final : public SessionStore {
 public:
  std::string start(ConsoleSession session, std::int64_t now) override;
  std::optional<ConsoleSession> find(const std::string& token, std::int64_t now) override;
  void passwordChanged(const std::string& token, std::int64_t version) override;
  void end(const std::string& token) override;

 private:
  std::mutex mutex_;
  std::map<std::string, ConsoleSession> sessions_;  // by the SHA-256 of the token
  std::int64_t lastSweep_ = 0;
};

// The failed sign-ins of the last minute in memory; any thread.
class LoginLimiter final : public ThrottleStore {
 public:
  std::optional<std::chrono::milliseconds> admit(const std::string& address,
                                                 const std::string& account,
                                                 std::int64_t now) override;
  void succeeded(const std::string& address, const std::string& account, std::int64_t now) override;

 private:
  // The failures of `key` within the window before `now`.
  std::size_t count(const std::string& key, std::int64_t now);
  void forget(const std::string& key, std::int64_t now);
  std::mutex mutex_;
  std::map<std::string, std::deque<std::int64_t>> failures_;  // oldest first
  std::int64_t lastSweep_ = 0;
};

}  // namespace qinghe::server
