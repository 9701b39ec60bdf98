/*
 * Serves the web app from memory. The WebAppFiles constructor walks the folder once and stores for
 * each accepted file its body, content type, digest tag and, where it pays, a gzip copy, keyed by
 * the path below the folder. handleWebApp then turns a request path into such a key, picks the
 * plain or the gzip form, and answers with the file, a 304 or a refusal. Nothing changes the map
 * after construction, so requests on several threads can read it without a lock.
 */
#include "server/api/webapp_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "server/crypto/crypto.h"
#include "server/http/gzip.h"

namespace qinghe::server {
namespace fs = std::filesystem;

namespace {

// Has no slash at the end: handleWebApp skips kRoot.size() + 1 characters to reach the name, so
// "/app/fonts/a.woff2" gives "fonts/a.woff2".
constexpr std::string_view kRoot = "/app";
constexpr std::uintmax_t kFileLimit = 256ull * 1024 * 1024;  // larger files are left out

// What the app's pages may load and reach: its own files and API, pictures from anywhere over
// https, YouTube pages in frames, and its wasm module compiled.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
    "img-src 'self' data: blob: https:; font-src 'self'; style-src 'self' 'unsafe-inline'; "
    "worker-src 'self'; manifest-src 'self'; frame-src https:; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

struct Type {
  std::string_view extension;
  const char* contentType;
  bool compresses;
};

// Also decides what is served at all: a file whose extension is not here is left out. The match is
// exact, so ".PNG" is not ".png". Image and font formats that are already compressed are not
// packed again.
constexpr Type kTypes[] = {
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".wasm", "application/wasm", true},
    {".webmanifest", "application/manifest+json", true},
    {".json", "application/json", true},
    {".css", "text/css; charset=utf-8", true},
    {".svg", "image/svg+xml", true},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".jpeg", "image/jpeg", false},
    {".webp", "image/webp", false},
    {".ico", "image/x-icon", false},
    {".woff2", "font/woff2", false},
    {".data", "application/octet-stream", false},
};

const Type* typeOf(const fs::path& file) {
  const std::string ext = file.extension().string();
  for (const auto& t : kTypes) {
    if (t.extension == ext) return &t;
  }
  return nullptr;
}

bool isHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// True when a dot-separated part of the name other than its first and last is 8 or more
// hexadecimal digits ("qinghe.3f9a0c1d.wasm").
bool carriesHash(std::string_view filename) {
  // For "qinghe.3f9a0c1d.wasm" the dots are at 6 and 15, and the 8 characters between them are
  // hexadecimal, so the answer is true. In "app.min.js" the only middle part, "min", is too short.
  // The size is tested before isHex, which would accept an empty part.
  std::size_t start = filename.find('.');
  while (start != std::string_view::npos) {
    const std::size_t end = filename.find('.', start + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view part = filename.substr(start + 1, end - start - 1);
    if (part.size() >= 8 && isHex(part)) return true;
    start = end;
  }
  return false;
}

std::optional<std::string> readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  // A file that did not open leaves `in` failed. An empty file sets the fail bit on `body`
  // instead, so testing `in` keeps it as an empty string rather than an error.
  if (!in) return std::nullopt;
  return body.str();
}

std::string etagOf(std::string_view body) {
  const auto digest = sha256(body);
  // The first 16 bytes of the digest make 32 hexadecimal digits. The quotes belong to the value:
  // HTTP wants them in ETag, and matchesEtag compares with them included.
  return "\"" + hexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), 16)) + "\"";
}

// The gzip copy of `body`: the ".gz" beside `file` when it holds exactly these bytes, else one
// made now; empty when it would not be smaller.
std::string gzipCopy(const fs::path& file, const std::string& body) {
  std::string copy;
  fs::path beside = file;
  beside += ".gz";
  std::error_code error;
  if (fs::is_regular_file(beside, error)) {
    if (auto packed = readWhole(beside)) {
      // Unpacking and comparing keeps out a ".gz" left from an earlier build, which would
      // otherwise be served as the present file.
      if (gunzipped(*packed, body.size()) == body) copy = std::move(*packed);
    }
  }
  if (copy.empty()) copy = gzipped(body);
  return copy.size() < body.size() ? copy : std::string();
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return std::string(text);
}

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Calls `each` with every trimmed, non-empty element of a comma-separated header value.
template <typename Each>
void forEachElement(std::string_view value, Each each) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string element = trimmed(value.substr(0, comma));
    if (!element.empty()) each(element);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

// True when an Accept-Encoding value takes gzip: "gzip" or "x-gzip" with a weight above 0, or
// "*" above 0 when gzip is not named.
bool acceptsGzip(const std::optional<std::string>& header) {
  if (!header) return false;
  // Kept apart from `any` because a named coding outranks the wildcard: "gzip;q=0, *" gives named
  // = false and any = true, and the answer is false.
  std::optional<bool> named;
  bool any = false;
  forEachElement(*header, [&](const std::string& element) {
    const std::size_t semicolon = element.find(';');
    const std::string coding = lower(trimmed(std::string_view(element).substr(0, semicolon)));
    bool positive = true;
    if (semicolon != std::string::npos) {
      const std::string params = lower(element.substr(semicolon + 1));
      const std::size_t q = params.find("q=");
      if (q != std::string::npos) {
        // With no further ";" find returns npos and the length is huge, which substr cuts to the
        // rest of the text. A weight is above 0 exactly when it has a digit from 1 to 9: "0.5"
        // passes, "0.000" does not.
        const std::string weight = params.substr(q + 2, params.find(';', q) - q - 2);
        positive = weight.find_first_of("123456789") != std::string::npos;
      }
    }
    if (coding == "gzip" || coding == "x-gzip") {
      named = named.value_or(false) || positive;
    } else if (coding == "*") {
      any = any || positive;
    }
  });
  return named ? *named : any;
}

// True when an If-None-Match value names `etag` (weakly, as GET compares) or is "*".
bool matchesEtag(const std::optional<std::string>& header, const std::string& etag) {
  if (!header) return false;
  bool match = false;
  forEachElement(*header, [&](std::string element) {
    if (element.rfind("W/", 0) == 0) element.erase(0, 2);
    match = match || element == "*" || element == etag;
  });
  return match;
}

// The header fields of every answer under /app/.
void guard(Response& r) {
  r.headers.emplace_back("Content-Security-Policy", kPolicy);
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
}

Response refusal(int status, std::string_view msg) {
  Response r = errorResponse(status, msg);
  guard(r);
  return r;
}

}  // namespace

ConsolePlaces webAppPlaces(std::optional<std::string> override) {
  ConsolePlaces places = consolePlaces(std::move(override));
  places.installed = QINGHE_SERVER_WEBAPP_FROM_BIN;
  places.sourceTree = QINGHE_SERVER_WEBAPP_BUILD_DIR;
  return places;
}

WebAppFiles::WebAppFiles(const fs::path& dir) : dir_(dir) {
  std::error_code error;
  const fs::path root = fs::canonical(dir, error);
  // A folder that is missing leaves files_ empty, which handleWebApp reports as an app that is not
  // built.
  if (error) return;
  const auto options = fs::directory_options::skip_permission_denied;
  // Errors go to `error` instead of being thrown; one in the walk itself ends it and keeps the
  // files read so far. Links to folders are not entered, as the options do not ask for it.
  for (fs::recursive_directory_iterator it(root, options, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(root);
    // Separate from `error`, which the loop condition tests: trouble with one file skips that file
    // and not the rest of the walk.
    std::error_code fileError;
    if (it->path().filename().string().front() == '.') {
      // Skipping the entry alone would still descend into a hidden folder, so its recursion is
      // turned off too.
      if (it->is_directory(fileError)) it.disable_recursion_pending();
      continue;
    }
    const Type* type = typeOf(it->path());
    if (!type || !it->is_regular_file(fileError)) continue;
    // A link is served only when it ends inside the folder.
    const fs::path target = fs::canonical(it->path(), fileError);
    if (fileError) continue;
    const fs::path inside = target.lexically_relative(root);
    // For a root /srv/web and a link to /srv/other/a.js the relative path is "../other/a.js",
    // whose first part shows that it leaves the folder.
    if (inside.empty() || *inside.begin() == "..") continue;
    if (fs::file_size(target, fileError) > kFileLimit || fileError) continue;
    auto body = readWhole(target);
    if (!body) continue;
    File file;
    file.contentType = type->contentType;
    // Replaces the table's plain JSON type; the name counts in any subfolder.
    if (it->path().filename() == "manifest.json") file.contentType = "application/manifest+json";
    file.etag = etagOf(*body);
    if (type->compresses) {
      file.gzip = gzipCopy(it->path(), *body);
      if (!file.gzip.empty()) file.gzipEtag = etagOf(file.gzip);
    }
    file.immutable = carriesHash(it->path().filename().string());
    // Moved last, since the tag and the gzip copy above are made from the body.
    file.body = std::move(*body);
    // generic_string joins folders with "/" on every platform, as request paths do.
    files_.emplace(relative.generic_string(), std::move(file));
  }
}

const WebAppFiles::File* WebAppFiles::find(std::string_view name) const {
  // The pointer stays valid as long as this object, since entries are not removed. Names are only
  // looked up here, never opened on disk.
  auto it = files_.find(name);
  return it == files_.end() ? nullptr : &it->second;
}

bool isWebAppPath(std::string_view path) {
  // The character after the root must be a slash, so "/apple" is not taken for the app. The size
  // test comes first to keep that index inside the path.
  return path == kRoot || (path.size() > kRoot.size() && path.substr(0, kRoot.size()) == kRoot &&
                           path[kRoot.size()] == '/');
}

Response handleWebApp(const Request& request, const WebAppFiles* files) {
  const std::string_view target = request.target;
  const std::string_view rawPath = target.substr(0, target.find('?'));
  // The slash matters to browsers, which resolve the page's relative links against it. The query
  // is kept: "/app?x=1" goes to "/app/?x=1".
  if (request.path == kRoot) {
    Response r = refusal(308, "see /app/");
    const std::size_t query = target.find('?');
    r.headers.emplace_back(
        "Location", "/app/" + std::string(query == std::string_view::npos ? std::string_view()
                                                                          : target.substr(query)));
    return r;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    Response r = refusal(405, "method not allowed on the web app; use GET or HEAD");
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  if (!files || files->empty())
    return refusal(404, "the web app is not built on this server: build it with `make web`");
  // A name is the decoded path after /app/; an escaped "/" or "\" never separates its folders.
  const std::string lowered = lower(std::string(rawPath));
  // Tested on the raw target because decoding would already have turned the escape into a slash.
  // Lower-casing catches "%2F" as well, and a query may hold either.
  if (lowered.find("%2f") != std::string::npos || lowered.find("%5c") != std::string::npos)
    return refusal(404, "no such file in the web app");
  // Expects a path that isWebAppPath accepts. "/app" alone was answered above, so at least "/app/"
  // remains and the offset is at most the path's length.
  std::string_view name = std::string_view(request.path).substr(kRoot.size() + 1);
  if (name.empty()) name = "index.html";
  const WebAppFiles::File* f = files->find(name);
  if (!f) return refusal(404, "no such file in the web app");

  const bool gzip = !f->gzip.empty() && acceptsGzip(request.header("accept-encoding"));
  const std::string& etag = gzip ? f->gzipEtag : f->etag;
  Response r;
  r.contentType = f->contentType;
  // A name with a hash gets new content only under a new name, so it may be cached for 365 days
  // (31536000 seconds). Other files must be checked with their ETag before each reuse.
  r.headers.emplace_back("Cache-Control",
                         f->immutable ? "public, max-age=31536000, immutable" : "no-cache");
  r.headers.emplace_back("ETag", etag);
  // Sent with the plain body too, so that a shared cache does not hand one form to a client that
  // asked for the other.
  if (!f->gzip.empty()) r.headers.emplace_back("Vary", "Accept-Encoding");
  guard(r);
  // Comes after the caching headers, which a 304 repeats, and before the encoding and body, which
  // it does without.
  if (matchesEtag(request.header("if-none-match"), etag)) {
    r.status = 304;
    return r;
  }
  if (gzip) r.headers.emplace_back("Content-Encoding", "gzip");
  r.body = gzip ? f->gzip : f->body;
  return r;
}

}  // namespace qinghe::server
