#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class TempScope {
  PerRun,   // a fresh folder, removed with its files when the TempDirectory goes
  PerUser,  // a folder kept between runs
};

// The app's temporary directory, where downloaded pictures are kept. File names are plain names
// inside it; any name that would leave the folder is treated as absent.
class TempDirectory {
 public:
  // Uses folder, creating it (and its parents) when missing. Throws std::runtime_error when the
  // folder cannot be made.
  TempDirectory(std::string folder, TempScope scope);
  // A new folder "<appName>-XXXXXX" under $TMPDIR (or /tmp).
  static TempDirectory forRun(std::string_view appName);
  // $XDG_CACHE_HOME/<appName>/tmp, else $HOME/.cache/<appName>/tmp; a per-run folder when
  // neither can be made.
  static TempDirectory forUser(std::string_view appName);

  TempDirectory(TempDirectory&& other) noexcept;
  TempDirectory& operator=(TempDirectory&&) = delete;
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory();

  const std::string& path() const { return path_; }
  TempScope scope() const { return scope_; }
  // True when fileName names a regular file in the folder.
  bool exists(std::string_view fileName) const;
  // The full path of fileName, or "" when it is not a plain name.
  std::string pathOf(std::string_view fileName) const;
  // The file's bytes; nothing when missing, unreadable, not a plain name or over maxBytes.
  std::optional<std::string> read(std::string_view fileName,
                                  std::size_t maxBytes = std::size_t{64} << 20) const;

 private:
  std::string path_;
  TempScope scope_;
};

}  // namespace engine
