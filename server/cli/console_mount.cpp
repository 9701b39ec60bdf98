/*
 * Hooks the console into the server options and the API context, so that its requests are
 * screened, sized and threaded by rules of their own.
 */
#include "server/cli/console_mount.h"

#include <ctime>

namespace qinghe::server {

void mountConsole(std::shared_ptr<Console> console, ServerOptions& options, ApiContext& context) {
  context.console = console;
  options.largerBodies.emplace_back(kConsoleImportPath, kConsoleImportLimit);
  options.fileBodies.emplace_back(kConsoleImportPath);
  // The context's clock is copied here, so set it before mounting; an empty one means the system
  // time.
  options.beforeBody = [console, now = context.now](const Request& header) {
    return screenConsoleHeader(header, *console, now ? now() : std::time(nullptr));
  };
  options.side.picks = checksPassword;
  options.side.threads = kPasswordCheckThreads;
  options.side.inFlight = kPasswordChecksInFlight;
  options.side.busy = errorResponse(429, "登入的人太多，請稍後再試");
  options.side.busy.headers.emplace_back("Cache-Control", "no-store");
  options.side.busy.headers.emplace_back("Retry-After", "1");
}

}  // namespace qinghe::server
