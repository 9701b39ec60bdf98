/*
 * Drives the admin console over real HTTP for tests. The constructor mounts a Console on a
 * TestServer and adds the first operator straight through storage, so that login does not depend
 * on any console page. signIn() posts the login form, keeps the session cookie and fetches the
 * CSRF token with it; get() and post() then take the resulting Signed.
 */
#include "support/console_fixture.h"

#include "server/cli/console_mount.h"
#include "server/console/console_password.h"

namespace qinghe::server::test {
namespace {

constexpr ScryptCost kCheap{10, 8, 1};

ConsoleOptions withFiles(ConsoleOptions options) {
  // Only an empty filesDir is filled in, so a test can still point the console at files of its
  // own.
  if (options.filesDir.empty())
    options.filesDir = std::filesystem::path(QINGHE_SOURCE_DIR) / "server" / "console" / "web";
  return options;
}

// The cookie pair of a Set-Cookie header ("qh_console=abc").
std::string cookiePair(const std::string& setCookie) {
  // Without a ';' find() gives npos and the whole header is kept. A missing header gives "", and
  // get() and postBare() send no cookie for that.
  return setCookie.substr(0, setCookie.find(';'));
}

}  // namespace

std::string formBody(const FormFields& fields) {
  std::string out;
  for (const auto& [k, v] : fields)
    out += (out.empty() ? "" : "&") + urlencode(k) + "=" + urlencode(v);
  return out;
}

ConsoleTest::ConsoleTest(const ConsoleOptions& options)
    : server(smallSeed(), [options](ServerOptions& o, ApiContext& c) {
        // Runs inside TestServer's constructor before the HttpServer is made, so what mounting
        // changes in o and c is in place when the server starts.
        mountConsole(std::make_shared<Console>(withFiles(options)), o, c);
      }) {
  addOperator("ada", kAdaPassword, false);
}

void ConsoleTest::addOperator(const std::string& name, const std::string& password,
                              bool mustChange) {
  Operator op;
  op.name = name;
  op.passwordHash = hashPassword(password, kCheap);
  op.mustChangePassword = mustChange;
  op.passwordVersion = 1;
  op.createdAt = now();
  // On failure ASSERT_TRUE leaves only this function; the caller goes on.
  ASSERT_TRUE(console().addOperator(op, {kCommandLineOperator, "", now()}));
}

Reply ConsoleTest::login(const std::string& name, const std::string& password,
                         const std::map<std::string, std::string>& headers) {
  return postBare("/admin/login", "", {{"name", name}, {"password", password}}, headers);
}

Signed ConsoleTest::signIn(const std::string& name, const std::string& password) {
  const Reply r = login(name, password);
  EXPECT_EQ(r.status, 200) << r.body;
  Signed who;
  who.cookie = cookiePair(r.header("Set-Cookie"));
  who.csrf = get("/admin/api/session", who).json().value("csrf", "");
  EXPECT_FALSE(who.csrf.empty());
  return who;
}

Reply ConsoleTest::get(const std::string& target, const Signed& who,
                       const std::map<std::string, std::string>& headers) {
  auto all = headers;
  if (!who.cookie.empty()) all["Cookie"] = who.cookie;
  return httpRequest(server.port(), "GET", target, "", all);
}

Reply ConsoleTest::post(const std::string& target, const Signed& who, FormFields fields) {
  // fields is a copy, so the caller's list stays without the token.
  fields.emplace_back("csrf", who.csrf);
  return postBare(target, who.cookie, fields);
}

Reply ConsoleTest::postBare(const std::string& target, const std::string& cookie,
                            const FormFields& fields, std::map<std::string, std::string> headers) {
  // Set here because requestOf() labels a POST as JSON by default; try_emplace keeps a type the
  // test passed itself.
  headers.try_emplace("Content-Type", "application/x-www-form-urlencoded");
  if (!cookie.empty()) headers["Cookie"] = cookie;
  return httpRequest(server.port(), "POST", target, formBody(fields), headers);
}

std::vector<AuditEntry> ConsoleTest::auditOf(const std::string& key) {
  AuditQuery q;
  q.storeKey = key;
  return console().audit(q).rows;
}

}  // namespace qinghe::server::test
