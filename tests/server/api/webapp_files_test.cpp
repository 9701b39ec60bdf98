/*
 * Tests how the server delivers the built web app under /app/: content types, caching, ETags,
 * gzip, HEAD, redirects and the names it must refuse. AppFolder writes a small build into a
 * temporary folder, WebAppFiles is made from that folder, and serverWith() puts it into a test
 * server beside the console. The last tests check the gzip helpers and the choice of folder on
 * their own and start the real server process with --web-dir.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "server/api/webapp_files.h"
#include "server/console/console.h"
#include "server/http/gzip.h"
#include "support/server_process.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace fs = std::filesystem;

// Sixty copies make a body that gzip clearly shrinks, which the size check in the gzip test relies
// on.
std::string repeated(const std::string& text, int times = 60) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

void write(const fs::path& file, const std::string& body) {
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anything reads it. Binary mode keeps the bytes as they are.
  std::ofstream(file, std::ios::binary) << body;
}

// `data` in gzip at zlib's fastest level, which differs from the server's own copy.
std::string fastGzip(const std::string& data) {
  z_stream z{};
  // Window bits of 15 + 16 ask zlib for a gzip header and trailer in place of its own format.
  deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound() gives the largest size the result can have, so the single deflate() call with
  // Z_FINISH has room to end; total_out then cuts the string to the real length.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const std::string kIndex = "<!doctype html><title>青禾坊</title>" + repeated("<p>素食</p>");
const std::string kScript = repeated("console.log('qinghe');\n");
// The length of 8 is needed because the text starts with a zero byte and has more of them.
const std::string kWasm = std::string("\0asm\1\0\0\0", 8) + repeated("wasm-bytes;");
// Stands in every file that must not be served, so finding it in a reply means that one got out.
const std::string kSecret = "outside the web app";

// The web build's output as the server sees it, beside a file and a folder it must not serve.
struct AppFolder {
  // Must be declared before root, which is built from its path.
  TempDir dir;
  fs::path root = dir.path() / "webapp";

  AppFolder() {
    write(root / "index.html", kIndex);
    write(root / "qinghe.0123abcd.js", kScript);
    write(root / "qinghe.0123abcd.wasm", kWasm);
    write(root / "sw.js", repeated("self.addEventListener('fetch', () => {});\n"));
    write(root / "manifest.webmanifest", R"({"name":"青禾坊","start_url":"/app/"})");
    write(root / "style.css", repeated("body { margin: 0; }\n"));
    write(root / "logo.svg", repeated("<svg></svg>"));
    write(root / "icon.png", "\x89PNG\r\n\x1a\n");
    write(root / "photo.jpg", "\xff\xd8\xff\xe0");
    write(root / "fonts/NotoSansTC.89abcdef.woff2", "wOF2");
    write(root / "pictures.fedcba9876.data", "packed");
    write(root / "app.1234567.js", kScript);  // 7 digits: no hash
    write(root / "notes.txt", "no known type");
    write(root / ".hidden.html", kSecret);
    write(dir.path() / "secret.html", kSecret);
    write(dir.path() / "outside/secret.html", kSecret);
    // Two links lead out of the folder, one to a file and one to a directory, and must not be
    // followed. The third points to a file within it and is served like any other.
    fs::create_symlink(dir.path() / "secret.html", root / "leak.html");
    fs::create_symlink(dir.path() / "outside", root / "out");
    fs::create_symlink(root / "index.html", root / "start.html");  // stays inside
  }
};

bool isJsonError(const Reply& r) {
  const auto j = r.json();
  return j.is_object() && j.value("error", false);
}

// The server with the console and the web app from `folder` (none when null).
std::unique_ptr<TestServer> serverWith(std::shared_ptr<const WebAppFiles> files) {
  // The lambda holds its own copy of the shared pointer, so the files stay alive until the
  // server's context takes them.
  return std::make_unique<TestServer>(smallSeed(), [files](ServerOptions&, ApiContext& c) {
    c.console = std::make_shared<Console>(ConsoleOptions{});
    c.webApp = files;
  });
}

class WebApp : public ::testing::Test {
 protected:
  // Declared before the server, which reads the folder when it is made; the folder is also removed
  // only after the server is gone.
  AppFolder folder;
  std::unique_ptr<TestServer> server = serverWith(std::make_shared<const WebAppFiles>(folder.root));

  Reply get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
    return httpRequest(server->port(), "GET", target, "", headers);
  }
};

// A name with a hash of at least eight hex digits, like 0123abcd, may be cached for a year, since
// new content would get a new name. The others, including app.1234567.js with seven digits, must
// be checked again on each use.
TEST_F(WebApp, EveryFileHasItsTypeAndCachingWithoutASession) {
  const char* kImmutable = "public, max-age=31536000, immutable";
  struct Case {
    const char* target;
    const char* type;
    const char* cache;
  } cases[] = {
      {"/app/", "text/html; charset=utf-8", "no-cache"},
      {"/app/index.html", "text/html; charset=utf-8", "no-cache"},
      {"/app/start.html", "text/html; charset=utf-8", "no-cache"},
      {"/app/sw.js", "text/javascript; charset=utf-8", "no-cache"},
      {"/app/manifest.webmanifest", "application/manifest+json", "no-cache"},
      {"/app/qinghe.0123abcd.js", "text/javascript; charset=utf-8", kImmutable},
      {"/app/qinghe.0123abcd.wasm", "application/wasm", kImmutable},
      {"/app/fonts/NotoSansTC.89abcdef.woff2", "font/woff2", kImmutable},
      {"/app/pictures.fedcba9876.data", "application/octet-stream", kImmutable},
      {"/app/app.1234567.js", "text/javascript; charset=utf-8", "no-cache"},
      {"/app/style.css", "text/css; charset=utf-8", "no-cache"},
      {"/app/logo.svg", "image/svg+xml", "no-cache"},
      {"/app/icon.png", "image/png", "no-cache"},
      {"/app/photo.jpg", "image/jpeg", "no-cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Reply r = get(c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, c.type);
    EXPECT_EQ(r.header("Cache-Control"), c.cache);
    EXPECT_EQ(r.header("Content-Encoding"), "");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    const std::string policy = r.header("Content-Security-Policy");
    // Lets the page compile WebAssembly without also allowing eval() of JavaScript.
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval';"), std::string::npos);
    EXPECT_NE(policy.find("img-src 'self' data: blob: https:;"), std::string::npos);
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    // 32 characters and the two quotes around them.
    EXPECT_EQ(r.header("ETag").size(), 34u);
  }
  EXPECT_EQ(get("/app/").body, kIndex);
  EXPECT_EQ(get("/app/qinghe.0123abcd.wasm").body, kWasm);
  // The console beside it still asks for a session.
  EXPECT_EQ(get("/admin/").status, 303);
}

TEST_F(WebApp, AMatchingEtagAnswers304) {
  const std::string etag = get("/app/").header("ETag");
  const std::string gzipEtag = get("/app/", {{"Accept-Encoding", "gzip"}}).header("ETag");
  // The gzip row below has a meaning only if the two forms of the page have different ETags.
  ASSERT_NE(etag, gzipEtag);
  // A weak tag, a list that contains the tag and a star all match. The tag without its quotes does
  // not, nor does the tag of the gzip form when the plain one is asked for.
  struct Case {
    std::string ifNoneMatch;
    int status;
  } cases[] = {
      {etag, 304},     {"W/" + etag, 304}, {"\"other\", " + etag, 304},
      {"*", 304},      {"\"other\"", 200}, {etag.substr(1, etag.size() - 2), 200},  // unquoted
      {gzipEtag, 200},  // another representation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ifNoneMatch);
    const Reply r = get("/app/", {{"If-None-Match", c.ifNoneMatch}});
    EXPECT_EQ(r.status, c.status);
    // The 304 repeats the ETag and the caching rule, so the client can renew its stored copy.
    EXPECT_EQ(r.header("ETag"), etag);
    EXPECT_EQ(r.header("Cache-Control"), "no-cache");
    EXPECT_EQ(r.body.empty(), c.status == 304);
  }
  const Reply zipped = get("/app/", {{"Accept-Encoding", "gzip"}, {"If-None-Match", gzipEtag}});
  EXPECT_EQ(zipped.status, 304);
  EXPECT_EQ(zipped.header("Vary"), "Accept-Encoding");
}

TEST_F(WebApp, GzipOnlyWhereTheRequestAcceptsIt) {
  // Names match in any case and x-gzip counts as gzip. A weight of 0 forbids the coding however it
  // is written, and an entry for gzip itself outweighs the star, so "*, gzip;q=0" gets the plain
  // file.
  struct Case {
    const char* acceptEncoding;  // null: no header
    bool gzip;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {"gzip", true},
      {"GZip", true},
      {"x-gzip", true},
      {"gzip, deflate, br", true},
      {"deflate, gzip;q=1.0, *;q=0.5", true},
      {"gzip;q=0.5", true},
      {"*", true},
      {"br", false},
      {"identity", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"*;q=0", false},
      {"*, gzip;q=0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.acceptEncoding ? c.acceptEncoding : "(none)");
    std::map<std::string, std::string> headers;
    // Null sends no header at all, which is a different request from one with an empty header.
    if (c.acceptEncoding) headers["Accept-Encoding"] = c.acceptEncoding;
    const Reply r = get("/app/qinghe.0123abcd.wasm", headers);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "application/wasm");
    // Expected on the plain reply as well, so that a shared cache does not hand one form to a
    // client that asked for the other.
    EXPECT_EQ(r.header("Vary"), "Accept-Encoding");
    EXPECT_EQ(r.header("Content-Encoding"), c.gzip ? "gzip" : "");
    if (c.gzip) {
      EXPECT_LT(r.body.size(), kWasm.size());
      EXPECT_EQ(gunzipped(r.body, kWasm.size()), kWasm);
    } else {
      EXPECT_EQ(r.body, kWasm);
    }
  }
  // Pictures and fonts are sent as they are.
  for (const char* target : {"/app/icon.png", "/app/fonts/NotoSansTC.89abcdef.woff2"}) {
    const Reply r = get(target, {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(r.header("Content-Encoding"), "") << target;
    // These files have only one form, so the reply does not depend on the request's header.
    EXPECT_EQ(r.header("Vary"), "") << target;
  }
}

TEST_F(WebApp, HeadSendsTheHeaderOfGetWithoutTheBody) {
  for (const bool gzip : {false, true}) {
    std::map<std::string, std::string> headers;
    if (gzip) headers["Accept-Encoding"] = "gzip";
    const Reply full = get("/app/", headers);
    const Reply head = httpRequest(server->port(), "HEAD", "/app/", "", headers);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // The length is that of the body GET would send in the same coding, though HEAD sends none.
    EXPECT_EQ(head.header("Content-Length"), std::to_string(full.body.size()));
    EXPECT_EQ(head.header("ETag"), full.header("ETag"));
    EXPECT_EQ(head.header("Content-Encoding"), gzip ? "gzip" : "");
  }
}

// A request must give a listed name exactly. The cases try parent folders, encoded slashes,
// backslashes and zero bytes, absolute paths, links that leave the folder, hidden files, unknown
// types, folders and other letter case. An encoded slash fails even where the decoded name would
// exist, as with the font.
TEST_F(WebApp, NamesOutsideTheListingAreNotFound) {
  const char* cases[] = {
      "/app/../v1/version",
      "/app/%2e%2e/secret.html",
      "/app/%2E%2E%2Fsecret.html",
      "/app/..%2fsecret.html",
      "/app/..%5csecret.html",
      "/app/fonts%2fNotoSansTC.89abcdef.woff2",
      "/app/fonts%2FNotoSansTC.89abcdef.woff2",
      "/app/fonts/../index.html",
      "/app//etc/passwd",
      "/app/%2fetc%2fpasswd",
      "/app/" QINGHE_SOURCE_DIR "/README.md",
      "/app/index.html%00",
      "/app/index.html%00.png",
      "/app/%00",
      "/app/leak.html",
      "/app/out/secret.html",
      "/app/.hidden.html",
      "/app/notes.txt",
      "/app/fonts/",
      "/app/fonts",
      "/app/index.htm",
      "/app/INDEX.HTML",
      "/app/nothing.js",
  };
  for (const char* target : cases) {
    SCOPED_TRACE(target);
    const Reply r = get(target);
    EXPECT_EQ(r.status, 404);
    EXPECT_TRUE(isJsonError(r));
    EXPECT_EQ(r.body.find(kSecret), std::string::npos);
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  }
}

TEST_F(WebApp, TheBarePathRedirectsAndOnlyReadsAreAllowed) {
  const Reply bare = get("/app");
  EXPECT_EQ(bare.status, 308);
  // The slash at the end matters: relative links in the page resolve against /app/ and not against
  // the root. A query such as ?store=k01 must survive the redirect.
  EXPECT_EQ(bare.header("Location"), "/app/");
  EXPECT_EQ(get("/app?store=k01").header("Location"), "/app/?store=k01");
  const Reply post = httpRequest(server->port(), "POST", "/app/index.html", "{}");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("Allow"), "GET, HEAD");
  // Paths that only begin alike are not the app's.
  EXPECT_EQ(get("/apple").json().value("msg", ""), "no such endpoint");
}

TEST(WebAppMissing, EveryPathSaysTheAppIsNotBuilt) {
  TempDir dir;
  // Covers both ways to have no app: no WebAppFiles at all, and one made from a folder that does
  // not exist, which must not throw.
  for (const bool listed : {false, true}) {
    auto server = serverWith(
        listed ? std::make_shared<const WebAppFiles>(dir.path() / "no-such-folder") : nullptr);
    for (const char* target : {"/app/", "/app/index.html", "/app/sw.js"}) {
      const Reply r = server->get(target);
      EXPECT_EQ(r.status, 404) << target;
      EXPECT_NE(r.json().value("msg", "").find("make web"), std::string::npos) << target;
    }
    EXPECT_EQ(server->get("/v1/version").status, 200);
  }
}

TEST(WebAppFilesGzip, AGzipBesideIsUsedOnlyWhenItHoldsTheFile) {
  AppFolder folder;
  const std::string theirs = fastGzip(kScript);
  // The two packings must differ, or the check below could not tell the file's own .gz from the
  // server's copy.
  ASSERT_NE(theirs, gzipped(kScript));
  write(folder.root / "qinghe.0123abcd.js.gz", theirs);
  // A sound gzip, but of other content: serving it would give gzip clients a different script from
  // the one plain clients get.
  write(folder.root / "sw.js.gz", fastGzip("an older service worker"));
  write(folder.root / "style.css.gz", "not gzip at all");
  // Made only after the .gz files are in place, so that it can find them.
  const WebAppFiles files(folder.root);
  EXPECT_EQ(files.find("qinghe.0123abcd.js")->gzip, theirs);
  for (const char* name : {"sw.js", "style.css"}) {
    const WebAppFiles::File* f = files.find(name);
    ASSERT_TRUE(f) << name;
    // The .gz beside the file was refused, so this copy must unpack to the file itself.
    EXPECT_EQ(gunzipped(f->gzip, f->body.size()), f->body) << name;
  }
  EXPECT_EQ(files.find("qinghe.0123abcd.js.gz"), nullptr);
}

TEST(WebAppFilesGzip, UnpackingRefusesWhatIsNotWholeGzip) {
  const std::string packed = gzipped(kIndex);
  EXPECT_EQ(gunzipped(packed, kIndex.size()), kIndex);
  EXPECT_EQ(gunzipped(packed, kIndex.size() - 1), std::nullopt);  // beyond the limit
  // Gzip ends with a checksum and the length, four bytes each, so this cut takes off the length.
  // The content is all there, but the stream is not whole.
  EXPECT_EQ(gunzipped(packed.substr(0, packed.size() - 4), kIndex.size()), std::nullopt);
  EXPECT_EQ(gunzipped(packed + "x", kIndex.size()), std::nullopt);
  EXPECT_EQ(gunzipped("", 10), std::nullopt);
  EXPECT_EQ(gunzipped(kIndex, kIndex.size()), std::nullopt);
}

TEST(WebAppPlaces, TheOverrideElseTheInstalledCopyElseTheBuildTree) {
  const ConsolePlaces places = webAppPlaces(std::nullopt);
  EXPECT_EQ(fs::path(places.installed).filename(), "webapp");
  EXPECT_EQ(fs::path(places.sourceTree), fs::path(QINGHE_SOURCE_DIR) / "build/web/webapp");
  // A folder given explicitly wins, whether or not it exists.
  EXPECT_EQ(consoleRoot(webAppPlaces("/elsewhere")), "/elsewhere");
}

TEST(WebAppServe, WebDirServesTheFolderAndAMissingOneIsSaidAtStart) {
  AppFolder folder;
  TempDir data;
  {
    // The inner block ends this process before the second one starts on the same data folder.
    ServerProcess server(data.path(), {"--web-dir", folder.root.string()});
    ASSERT_NE(server.port(), 0);
    EXPECT_NE(server.startOutput().find("web app at /app/"), std::string::npos);
    EXPECT_EQ(httpRequest(server.port(), "GET", "/app/").body, kIndex);
  }
  // A missing folder does not keep the server from starting: it says so in its output and answers
  // 404 under /app/.
  ServerProcess server(data.path(), {"--web-dir", (data.path() / "none").string()});
  ASSERT_NE(server.port(), 0);
  EXPECT_NE(server.startOutput().find("no web app in " + (data.path() / "none").string()),
            std::string::npos);
  EXPECT_EQ(httpRequest(server.port(), "GET", "/app/").status, 404);
}

}  // namespace
}  // namespace qinghe::server::test
