/*
 * Serves a seeded PostgreSQL database from within the test, notes a set of answers, copies the
 * database with pg_dump and pg_restore, and expects a second server on the copy to give the same
 * answers to the byte. Both servers run at one fixed time and take the key for page tokens from
 * their own database, so a token of the first shows whether the key came along. On SQLite the test
 * is skipped.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "server/api/api.h"
#include "server/http/http_server.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// PostgreSQL's tool `name`: of the newest version installed, else on the PATH.
std::string pgTool(const std::string& name) {
  std::vector<fs::path> found;
  // With an error code, a missing folder gives an empty walk instead of an exception, and the bare
  // name is returned in the end.
  std::error_code ec;
  for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path tool = version.path() / "bin" / name;
    if (fs::exists(tool)) found.push_back(tool);
  }
  // Compares versions as numbers, since as text "9.6" would come after "16". The tool lies in
  // VERSION/bin/name, so two steps up from it is the version's folder, and atoi reads 9 from
  // "9.6".
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    const auto number = [](const fs::path& p) {
      return std::atoi(p.parent_path().parent_path().filename().c_str());
    };
    return number(a) < number(b);
  });
  return found.empty() ? name : found.back().string();
}

// Runs `command` through the shell; its exit status.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell that could not be started or was ended by a signal gives -1, so a caller comparing
  // with 0 does not take it for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps the text in single quotes, within which the shell expands nothing. A single quote cannot
// be escaped there, so it closes the quotes, adds an escaped one and opens them again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The API served from the database of `url`, signing page tokens with its shared key, at a
// fixed time.
struct Served {
  explicit Served(const std::string& url) : db(openDatabase(url)) {
    auto context = std::make_shared<ApiContext>();
    context->tokens = PageTokenSigner(*db->sharedSecret());
    // The same for both servers, so that the time taken by the dump and the restore cannot change
    // an answer or age a token.
    context->now = [] { return std::int64_t{1700000000}; };
    ServerOptions options;
    // The system picks a free port, which start() returns; original and copy are up at the same
    // time and could not share a fixed one.
    options.port = 0;
    options.threads = 2;
    options.log = false;
    options.handleSignals = false;
    options.blocking = mayBlock;
    std::shared_ptr<Database> shared = db;
    // Each call of this factory opens a Storage of its own for the handler it returns. The handler
    // holds the storage and the context by shared pointer, so they live as long as it does.
    server = std::make_unique<HttpServer>(options, [shared, context]() -> Handler {
      std::shared_ptr<Storage> storage = shared->connect();
      return [storage, context](const Request& r) { return handleRequest(r, *storage, *context); };
    });
    port = server->start();
  }
  // Waits for the server to end before the members are destroyed, also when a failed ASSERT leaves
  // the test early.
  ~Served() {
    server->stop();
    server->wait();
  }
  Reply post(const std::string& target, const json& body) {
    return httpRequest(port, "POST", target, body.dump());
  }
  std::shared_ptr<Database> db;
  std::unique_ptr<HttpServer> server;
  unsigned short port = 0;
};

// A pg_dump of one database, restored with pg_restore into another, serves the same pages,
// the page tokens of the first included (its key is in the dump).
TEST(PgDumpRestore, TheCopyServesTheSamePages) {
  if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
  TempDir dir;
  const std::string originalUrl = testDatabaseUrl(dir.path(), "original");
  openDatabase(originalUrl)->connect()->maintenance().seed(smallSeed());
  Served original(originalUrl);
  const std::string fan = "?User=fan";
  // A favourite and a rating of one device give the personal pages below something that an
  // incomplete copy would lose.
  ASSERT_EQ(
      original.post("/v1/favorites/test/favorites" + fan, {{"type", "meal"}, {"to", "k03"}}).status,
      200);
  ASSERT_EQ(original.post("/v1/score/test/score" + fan, {{"to", "k05"}, {"star", 4}}).status, 200);

  const json near = {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}};
  const Reply firstPage = original.post("/v1/meal/test/countyallDistance" + fan, near);
  ASSERT_EQ(firstPage.status, 200) << firstPage.body;
  // Issued by the original and later sent to both servers, so the copy has to accept a token it
  // did not make itself.
  const std::string token = firstPage.json()["nextPageToken"].get<std::string>();
  ASSERT_FALSE(token.empty());
  // The answers compared: target, body.
  const std::vector<std::pair<std::string, json>> asks = {
      {"/v1/meal/test/countyallDistance" + fan, near},
      {"/v1/meal/test/countyallDistance" + fan + "&pageToken=" + urlencode(token), near},
      {"/v1/meal/test/countyall" + fan,
       {{"name", "高雄市,左營區"}, {"kind", "2"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}}},
      {"/v1/meal/test/storesall" + fan,
       {{"name", "素食"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}}},
  };
  const std::vector<std::string> gets = {"/v1/meal/test/InsidePages/k05" + fan,
                                         "/v1/favorites/test/favorites/meal" + fan,
                                         "/v1/meal/test/syssum" + fan};
  // Asks in a fixed order and puts the status before each body, so one comparison of the two lists
  // covers statuses, contents and order.
  auto answers = [&](Served& s) {
    std::vector<std::string> out;
    for (const auto& [target, body] : asks) {
      const Reply r = s.post(target, body);
      out.push_back(std::to_string(r.status) + " " + r.body);
    }
    for (const auto& target : gets) {
      const Reply r = httpRequest(s.port, "GET", target);
      out.push_back(std::to_string(r.status) + " " + r.body);
    }
    return out;
  };
  const auto before = answers(original);
  // Without this check, two servers failing in the same way would count as equal. The four
  // characters are the status and the space after it.
  for (const auto& a : before)
    ASSERT_EQ(a.substr(0, 4), "200 ") << a;

  const fs::path dump = dir.path() / "qinghe.dump";
  // The custom format is an archive made for pg_restore, which does not take a dump in plain SQL.
  ASSERT_EQ(shell(quoted(pgTool("pg_dump")) + " --format=custom --file=" + quoted(dump.string()) +
                  " --dbname=" + quoted(originalUrl)),
            0);
  const std::string copyUrl = testDatabaseUrl(dir.path(), "copy");
  // By default pg_restore goes on after a failed statement; here the first one ends it with a
  // status other than 0. Without owners, the restored objects belong to the connecting role, and
  // the original's owner need not exist.
  ASSERT_EQ(shell(quoted(pgTool("pg_restore")) + " --no-owner --exit-on-error --dbname=" +
                  quoted(copyUrl) + " " + quoted(dump.string())),
            0);
  // Comes after the restore, because the constructor reads the shared key, which must be the
  // restored one.
  Served copy(copyUrl);
  EXPECT_EQ(answers(copy), before);
}

}  // namespace
}  // namespace qinghe::server::test
