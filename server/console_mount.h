#pragma once

#include <memory>

#include "server/api.h"
#include "server/console.h"
#include "server/http_server.h"

namespace qinghe::server {

// Serves `console` under /admin/: the handler's context holds it; its CSV import may send up to
// kConsoleImportLimit, kept in a temporary file; a request with a body that the console would
// refuse for its session or CSRF token is answered from its header, its body unread.
void mountConsole(std::shared_ptr<Console> console, ServerOptions& options, ApiContext& context);

}  // namespace qinghe::server
