/*
 * Finds the folder of run-time files by trying the places in order; the last one is returned
 * unchecked.
 */
#include "cmd/resource_root.h"

#include <system_error>
#include <utility>

#include "qinghe/settings.h"

namespace qinghe::cmd {

std::string resourceRoot(const ResourcePlaces& places) {
  if (places.override) return *places.override;
  if (!places.executable.empty() && !places.installed.empty()) {
    // /opt/q/bin/qinghe with "../share/qinghe" gives /opt/q/share/qinghe.
    const std::filesystem::path installed =
        (places.executable.parent_path() / places.installed).lexically_normal();
    // With an error code the check does not throw; a failed check counts as no folder and falls
    // through to the source tree.
    std::error_code error;
    if (std::filesystem::is_directory(installed / "images", error)) return installed.string();
  }
  return places.sourceTree;
}

std::filesystem::path currentExecutable() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe;
}

ResourcePlaces resourcePlaces(std::optional<std::string> override) {
  return ResourcePlaces{std::move(override), currentExecutable(), settings::kResourcesFromBin,
                        settings::kSourceDir};
}

}  // namespace qinghe::cmd
