/*
 * Creates and owns a folder and reads files from it by plain name. The scope decides its end: the
 * destructor deletes a per-run folder and leaves a per-user one. File access goes through
 * pathOf(), whose empty result means the name was refused.
 */
#include "engine/device/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "engine/net/download_file.h"

namespace engine {

namespace fs = std::filesystem;

TempDirectory::TempDirectory(std::string folder, TempScope scope)
    : path_(std::move(folder)), scope_(scope) {
  std::error_code ec;
  fs::create_directories(path_, ec);
  // The folder's presence decides, not the result of creating it, so one that already exists is
  // accepted.
  if (!fs::is_directory(path_, ec)) {
    throw std::runtime_error("cannot make the temporary directory " + path_);
  }
}

TempDirectory TempDirectory::forRun(std::string_view appName) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/" + std::string(appName) + "-XXXXXX";
  // mkdtemp() replaces the X's inside pattern, which afterwards holds the real path used below.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory from " + pattern);
  }
  return TempDirectory(pattern, TempScope::PerRun);
}

TempDirectory TempDirectory::forUser(std::string_view appName) {
  std::string base;
  // Only absolute values count, so the folder does not depend on the working directory. If the
  // chosen place cannot be made, the exception is swallowed and a per-run folder is used.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::string(home) + "/.cache";
  }
  if (!base.empty()) {
    try {
      return TempDirectory(base + "/" + std::string(appName) + "/tmp", TempScope::PerUser);
    } catch (const std::runtime_error&) {
    }
  }
  return forRun(appName);
}

TempDirectory::TempDirectory(TempDirectory&& other) noexcept
    : path_(std::move(other.path_)), scope_(other.scope_) {
  // An empty path tells the destructor of the moved-from object to leave the folder to its new
  // owner.
  other.path_.clear();
}

TempDirectory::~TempDirectory() {
  if (scope_ == TempScope::PerRun && !path_.empty()) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

std::string TempDirectory::pathOf(std::string_view fileName) const {
  if (!isPlainFileName(fileName)) return {};
  return path_ + "/" + std::string(fileName);
}

bool TempDirectory::exists(std::string_view fileName) const {
  const std::string p = pathOf(fileName);
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> TempDirectory::read(std::string_view fileName,
                                               std::size_t maxBytes) const {
  if (!exists(fileName)) return std::nullopt;
  std::ifstream in(pathOf(fileName), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  // The last, short block makes read() fail but still sets gcount(). A file of 70000 bytes arrives
  // as 65536 and then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so at most one block beyond the limit is held; a file of exactly
    // maxBytes passes.
    if (bytes.size() > maxBytes) return std::nullopt;
  }
  return bytes;
}

}  // namespace engine
