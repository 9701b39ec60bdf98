#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/console/console_files.h"
#include "server/http/http_message.h"

namespace qinghe::server {

// The web app's places: the override (--web-dir); else share/qinghe/webapp beside the program
// when it holds index.html; else the web build's folder of the build tree. Found by consoleRoot.
ConsolePlaces webAppPlaces(std::optional<std::string> override);

// The web app's files, listed and read once from a folder and never re-read: every regular file
// below it with a known type, except names that start with "." and files that resolve outside
// the folder. Files of a type that compresses also have a gzip copy: a valid ".gz" beside them,
// else one made here.
class WebAppFiles {
 public:
  struct File {
    std::string contentType;
    std::string body;
    std::string gzip;        // empty when the type does not compress or gzip saves nothing
    std::string etag;        // strong, a quoted digest of the body
    std::string gzipEtag;    // the gzip copy's, from its own bytes
    bool immutable = false;  // the name carries a content hash
  };

  explicit WebAppFiles(const std::filesystem::path& dir);

  // The file at `name` ("index.html", "fonts/a.woff2"); null for any other name.
  const File* find(std::string_view name) const;
  bool empty() const { return files_.empty(); }
  std::size_t size() const { return files_.size(); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::map<std::string, File, std::less<>> files_;
};

// True for "/app" and every path below "/app/".
bool isWebAppPath(std::string_view path);

// Answers GET (and HEAD, which arrives as GET) of /app/ and its files, without a session; `files`
// null or empty means the app was not built. Any thread.
Response handleWebApp(const Request& request, const WebAppFiles* files);

}  // namespace qinghe::server
