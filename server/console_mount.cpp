/*
 * Connects the console to the HTTP server's options and the API context.
 */
#include "server/console_mount.h"

#include <ctime>

namespace qinghe::server {

void mountConsole(std::shared_ptr<Console> console, ServerOptions& options, ApiContext& context) {
  context.console = console;
  options.largerBodies.emplace_back(kConsoleImportPath, kConsoleImportLimit);
  options.fileBodies.emplace_back(kConsoleImportPath);
  // Copies the clock and the shared pointer, so context.now must be set before mounting and the
  // console lives as long as this callback.
  options.beforeBody = [console, now = context.now](const Request& header) {
    return screenConsoleHeader(header, *console, now ? now() : std::time(nullptr));
  };
}

}  // namespace qinghe::server
