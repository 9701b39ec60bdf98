/*
 * Finds the folder that holds the console's web files and loads it into memory. consolePlaces
 * gathers the candidate folders, consoleRoot picks one, and the ConsoleFiles constructor reads
 * that folder into a map from bare file name to type, body and etag. After that, find answers from
 * the map alone, so a change on disk shows only in a newly built ConsoleFiles.
 */
#include "server/console/console_files.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "server/crypto/crypto.h"

namespace qinghe::server {
namespace fs = std::filesystem;

namespace {

// The match is case-sensitive, and nullptr makes the constructor pass the file over.
const char* typeOf(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  return nullptr;
}

}  // namespace

fs::path consoleRoot(const ConsolePlaces& places) {
  if (places.override) return *places.override;
  if (!places.executable.empty() && !places.installed.empty()) {
    // For example, /opt/q/bin/server with "../share/qinghe/console" gives
    // /opt/q/share/qinghe/console.
    const fs::path installed =
        (places.executable.parent_path() / places.installed).lexically_normal();
    // With an error code a missing folder reads as false instead of throwing, and the source tree
    // is used.
    std::error_code error;
    if (fs::is_regular_file(installed / "index.html", error)) return installed;
  }
  return places.sourceTree;
}

ConsolePlaces consolePlaces(std::optional<std::string> override) {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  // An empty path makes consoleRoot skip the installed folder.
  if (error) exe.clear();
  return ConsolePlaces{std::move(override), exe, QINGHE_SERVER_CONSOLE_FROM_BIN,
                       std::string(QINGHE_SERVER_SOURCE_DIR) + "/server/console/web"};
}

ConsoleFiles::ConsoleFiles(const fs::path& dir) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const char* type = typeOf(it->path());
    if (!type || !it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    if (!in) continue;
    File file{type, body.str(), ""};
    const auto digest = sha256(file.body);
    // Twelve digest bytes give 24 hex digits; the quotes belong to the HTTP ETag syntax.
    file.etag =
        "\"" + hexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), 12)) + "\"";
    files_.emplace(it->path().filename().string(), std::move(file));
  }
}

const ConsoleFiles::File* ConsoleFiles::find(std::string_view name) const {
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace qinghe::server
