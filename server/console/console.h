#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/console/console_files.h"
#include "server/console/console_sessions.h"
#include "server/http/http_message.h"
#include "server/storage/console_storage.h"
#include "server/storage/storage.h"

namespace qinghe::server {

struct ConsoleOptions {
  std::filesystem::path filesDir;  // the page's files (see consoleRoot)
  // Behind a reverse proxy: the client's address is the last X-Forwarded-For entry, and the
  // cookie is Secure when X-Forwarded-Proto is https.
  bool behindProxy = false;
  std::int64_t staleAfterDays = 180;  // the stale queue's default
};

// The web console under /admin/: what it keeps between requests (its files, the sessions, the
// failed sign-ins); shared by the worker threads. The sessions and failed sign-ins are kept in
// this process's memory unless stores shared with other processes are given.
class Console {
 public:
  explicit Console(ConsoleOptions options, std::shared_ptr<SessionStore> sessions = nullptr,
                   std::shared_ptr<ThrottleStore> logins = nullptr);

  const ConsoleOptions& options() const { return options_; }
  const ConsoleFiles& files() const { return files_; }
  SessionStore& sessions() { return *sessions_; }
  ThrottleStore& logins() { return *logins_; }

 private:
  ConsoleOptions options_;
  ConsoleFiles files_;
  std::shared_ptr<SessionStore> sessions_;
  std::shared_ptr<ThrottleStore> logins_;
};

// The name of the session cookie.
inline constexpr const char* kConsoleCookie = "qh_console";
// Size limit of a CSV import's body.
inline constexpr std::size_t kConsoleImportLimit = 8 * 1024 * 1024;
// The path of the CSV import, which may send up to kConsoleImportLimit.
inline constexpr const char* kConsoleImportPath = "/admin/api/import";
// The operator named in the audit log for what `qinghe-server admin` does.
inline constexpr const char* kCommandLineOperator = "命令列";

// True for "/admin" and every path below "/admin/".
bool isConsolePath(std::string_view path);

// Answers a request to the console. Every path checks the session except the sign-in page, its
// files and its POST; every request that changes something also checks the session's CSRF
// token. Throws StorageError on database failures.
Response handleConsole(const Request& request, Storage& storage, Console& console,
                       std::int64_t now);

// Looks at the header of a request to the console that comes with a body, before the body is
// read: one that needs a session and has none, comes from another site, or carries a wrong CSRF
// token in its header (the import: none there) gets its answer; nullopt lets the body be read
// and the request handled. Reads memory only; any thread.
std::optional<Response> screenConsoleHeader(const Request& header, Console& console,
                                            std::int64_t now);

// True for the requests that check a password (the sign-in, a new password), which take a
// tenth of a second and 32 MiB each.
bool checksPassword(const Request& request);

// True for an operator name: 1 to 32 ASCII letters, digits, ".", "_" or "-".
bool isValidOperatorName(std::string_view name);

// `qinghe-server admin add-operator NAME`: a new operator with a fresh one-time password, or
// with `reset` a fresh one-time password for an existing operator (which ends its sessions).
// Returns the password; nullopt when the name is taken (or, with `reset`, unknown).
std::optional<std::string> issueOneTimePassword(ConsoleStorage& storage, const std::string& name,
                                                bool reset, std::int64_t now);

}  // namespace qinghe::server
