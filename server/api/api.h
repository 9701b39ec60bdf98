#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/api/page_token.h"
#include "server/api/write_limits.h"
#include "server/http/http_message.h"
#include "server/storage/storage.h"

namespace qinghe::server {

class Console;
class Watching;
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
  std::shared_ptr<WriteLimitStore> writeLimits;
  // The web console under /admin/; none (404) when empty.
  std::shared_ptr<Console> console;
  // The web app under /app/; a 404 that says it is not built when empty.
  std::shared_ptr<const WebAppFiles> webApp;
  // Counts what the server does and answers /metrics; /metrics is a 404 when empty.
  std::shared_ptr<Watching> watching;
};

inline constexpr int kPageSize = 10;
inline constexpr std::int64_t kReportRepeatWindow = 24 * 60 * 60;

// Answers one request. Never throws: refused requests and failures become JSON error answers.
Response handleRequest(const Request& request, Storage& storage, const ApiContext& context);

// True for a request that writes or may take long (a wait on the database, the console's CSV
// import): every method but GET on /v1/ except the lists answered from memory, and everything
// under /admin/. Such requests are answered on the server's blocking threads. Any thread.
bool mayBlock(const Request& request);

// Unix seconds now: the context's clock when it has one, else the system's.
std::int64_t nowOf(const ApiContext& c);

// The route pattern a request is counted under: "/v1/..." as the API's routes name them (with
// "*" for their argument), "/admin/*", "/app/*", "/healthz", "/readyz", "/metrics", "unread"
// for a request refused before it was read whole, else "other".
std::string_view routeOf(const Request* request);

}  // namespace qinghe::server
