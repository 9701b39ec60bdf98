#pragma once

#include <memory>

#include "server/api/api.h"
#include "server/console/console.h"
#include "server/http/http_server.h"

namespace qinghe::server {

// Threads that check passwords, apart from every other request, and the checks they take at
// once (waiting or under way); beyond that a sign-in gets 429.
inline constexpr int kPasswordCheckThreads = 2;
inline constexpr std::size_t kPasswordChecksInFlight = 16;

// Serves `console` under /admin/: the handler's context holds it; its CSV import may send up to
// kConsoleImportLimit, kept in a temporary file; a request with a body that the console would
// refuse for its session or CSRF token is answered from its header, its body unread; requests
// that check a password are answered on a side pool of kPasswordCheckThreads threads.
void mountConsole(std::shared_ptr<Console> console, ServerOptions& options, ApiContext& context);

}  // namespace qinghe::server
