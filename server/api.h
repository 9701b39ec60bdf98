#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/http_message.h"
#include "server/page_token.h"
#include "server/storage.h"
#include "server/write_limits.h"

namespace qinghe::server {

class Console;
class WebAppFiles;

// What the request handler needs besides the request and a storage connection.
struct ApiContext {
  PageTokenSigner tokens{""};
  // Keys the hashes of transfer codes (the server secret); plain SHA-256 when empty.
  std::string transferKey;
  std::filesystem::path imagesDir;    // activity pictures
  bool devServices = false;           // answer the local stand-ins of the outside services
  std::function<std::int64_t()> now;  // unix seconds; the system clock when empty
  // Writes per device and minute (favourites, ratings, reports, proposals, logins); none when
  // empty. Beyond the limit: 429.
  std::shared_ptr<WriteLimiter> writeLimits;
  // The web console under /admin/; none (404) when empty.
  std::shared_ptr<Console> console;
  // The web app under /app/; a 404 that says it is not built when empty.
  std::shared_ptr<const WebAppFiles> webApp;
};

inline constexpr int kPageSize = 10;
inline constexpr std::int64_t kReportRepeatWindow = 24 * 60 * 60;

// Answers one request. Never throws: refused requests and failures become JSON error answers.
Response handleRequest(const Request& request, Storage& storage, const ApiContext& context);

// True for a request that writes or may take long (a wait on the database, the console's CSV
// import): every method but GET on /v1/ except the lists answered from memory, and everything
// under /admin/. Such requests are answered on the server's blocking threads. Any thread.
bool mayBlock(const Request& request);

// "YYYY-MM-DD HH:MM:SS" in Taiwan time (UTC+8) of unix seconds.
std::string taiwanTime(std::int64_t unixSeconds);

}  // namespace qinghe::server
