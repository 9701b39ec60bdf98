#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qinghe::server {

// A signed-in operator of the web console.
struct ConsoleSession {
  std::string operatorName;
  std::string csrf;                  // sent back with every request that changes something
  std::int64_t passwordVersion = 0;  // the operator's at sign-in; a newer one ends the session
  bool mustChangePassword = false;   // signed in with a one-time password
  // The hash of that one-time password, used up at sign-in: what setting a new one checks.
  std::string oneTimeHash;
  std::int64_t started = 0;
  std::int64_t lastSeen = 0;
};

// The console's sessions, in memory (a restart signs every operator out); any thread. A session
// ends after kIdle seconds without a request and kLifetime seconds after it started.
class SessionTable {
 public:
  static constexpr std::int64_t kIdle = 2 * 60 * 60;
  static constexpr std::int64_t kLifetime = 12 * 60 * 60;

  // Starts a session; returns the token its cookie carries (32 random bytes, hex).
  std::string start(ConsoleSession session, std::int64_t now);
  // The live session of `token`, whose request at `now` counts as its last use.
  std::optional<ConsoleSession> find(const std::string& token, std::int64_t now);
  // After a new password: the session goes on with the operator's new version.
  void passwordChanged(const std::string& token, std::int64_t version);
  void end(const std::string& token);

 private:
  std::mutex mutex_;
  std::map<std::string, ConsoleSession> sessions_;  // by the SHA-256 of the token
  std::int64_t lastSweep_ = 0;
};

// Counts failed sign-ins over the last minute, in memory; any thread. An address that failed
// kFailures times for one account within a minute, or kAddressFailures times for any, is refused
// until the oldest of those failures is a minute old. Failures of an account from anywhere never
// refuse a sign-in: beyond kFailures within a minute they make each sign-in to it wait, from
// kFirstDelay doubling up to kMaxDelay. An attempt counts as failed from the moment it is
// admitted until it succeeds, so attempts made at the same time cannot pass the limit together.
class LoginLimiter {
 public:
  static constexpr std::size_t kFailures = 5;
  static constexpr std::size_t kAddressFailures = 20;
  static constexpr std::int64_t kWindow = 60;
  static constexpr std::chrono::milliseconds kFirstDelay{100};
  static constexpr std::chrono::milliseconds kMaxDelay{1000};

  // nullopt when a sign-in from `address` to `account` at `now` must be refused unchecked; else
  // how long to wait before checking it, and the attempt counts as failed.
  std::optional<std::chrono::milliseconds> admit(const std::string& address,
                                                 const std::string& account, std::int64_t now);
  // The attempt admitted at `now` succeeded: it no longer counts.
  void succeeded(const std::string& address, const std::string& account, std::int64_t now);

 private:
  // The failures of `key` within the window before `now`.
  std::size_t count(const std::string& key, std::int64_t now);
  void forget(const std::string& key, std::int64_t now);
  std::mutex mutex_;
  std::map<std::string, std::deque<std::int64_t>> failures_;  // oldest first
  std::int64_t lastSweep_ = 0;
};

}  // namespace qinghe::server
