#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe::server {

// Where the server may find the web console's files.
struct ConsolePlaces {
  std::optional<std::string> override;  // from --console-dir; wins when given
  std::filesystem::path executable;     // this program's file; empty when unknown
  std::string installed;                // relative to the program's folder
  std::string sourceTree;               // the console folder of the source tree
};

// The console's folder: the override when given; else the installed folder next to the program
// when it holds index.html; else the source tree's (a run from the build tree).
std::filesystem::path consoleRoot(const ConsolePlaces& places);

// The places for this program: its own file (/proc/self/exe), the install layout of the build
// ("../share/qinghe/console") and the source tree's server/console/web.
ConsolePlaces consolePlaces(std::optional<std::string> override);

// The console page's files, read once from a folder: every regular file whose name ends in
// .html, .js, .css or .svg.
class ConsoleFiles {
 public:
  struct File {
    std::string contentType;
    std::string body;
    std::string etag;  // a quoted digest of the body
  };

  explicit ConsoleFiles(const std::filesystem::path& dir);
  const File* find(std::string_view name) const;
  bool empty() const { return files_.empty(); }

 private:
  std::map<std::string, File, std::less<>> files_;
};

}  // namespace qinghe::server
