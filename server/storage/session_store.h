#pragma once

#include <cstdint>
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

// The console's sessions, kept by the SHA-256 of their token; any thread. A session ends after
// kIdle seconds without a request and kLifetime seconds after it started. Throws StorageError
// when a store in the database fails.
class SessionStore {
 public:
  static constexpr std::int64_t kIdle = 2 * 60 * 60;
  static constexpr std::int64_t kLifetime = 12 * 60 * 60;

  virtual ~SessionStore() = default;

  // Starts a session; returns the token its cookie carries (32 random bytes, hex).
  virtual std::string start(ConsoleSession session, std::int64_t now) = 0;
  // The live session of `token`, whose request at `now` counts as its last use.
  virtual std::optional<ConsoleSession> find(const std::string& token, std::int64_t now) = 0;
  // As find, for a request's header on a thread that must not wait long: a store in the
  // database may throw StorageError instead of waiting for a busy connection.
  virtual std::optional<ConsoleSession> screen(const std::string& token, std::int64_t now) {
    return find(token, now);
  }
  // After a new password: the session goes on with the operator's new version.
  virtual void passwordChanged(const std::string& token, std::int64_t version) = 0;
  virtual void end(const std::string& token) = 0;
};

// The key a session is kept by: the SHA-256 of its token, hex.
std::string sessionKeyOf(const std::string& token);

}  // namespace qinghe::server
