/*
 * Tests the console's sign-in from the inside out. The plain tests call password hashing, the
 * login limiter, the session table and the search for the console's files directly, passing times
 * in by hand. The fixture tests then send HTTP requests to a running server and read back the
 * status, headers, audit log and stored state. Both levels rely on one flow: the limiter admits an
 * attempt, the password is verified, a session is started, and its cookie and CSRF token accompany
 * later changes. Time-dependent HTTP tests move the server's clock instead of sleeping, so no test
 * waits out a real minute.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

#include "server/console/console_files.h"
#include "server/console/console_password.h"
#include "server/console/console_sessions.h"
#include "support/console_fixture.h"
#include "support/raw_client.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

TEST(ConsolePassword, HashesVerifyOnlyTheirPasswordAndCarryTheirCost) {
  // The first number is the exponent of scrypt's N, so this cost needs 128 * 2^10 * 8 bytes = 1
  // MiB a hash, against 32 MiB at the default exponent of 15. The stored text carries the cost, so
  // verifying needs no other setting and hashes made at different costs can live side by side.
  const ScryptCost cost{10, 8, 1};
  const std::string a = hashPassword("correct horse", cost);
  EXPECT_TRUE(a.rfind("scrypt$10$8$1$", 0) == 0) << a;
  EXPECT_TRUE(verifyPassword("correct horse", a));
  EXPECT_FALSE(verifyPassword("correct horsE", a));
  EXPECT_FALSE(verifyPassword("", a));
  EXPECT_NE(hashPassword("correct horse", cost), a);  // a fresh salt each time
  const std::string defaultCost = hashPassword("x");
  EXPECT_TRUE(defaultCost.rfind("scrypt$15$8$1$", 0) == 0) << defaultCost;
}

TEST(ConsolePassword, StoredTextsThatAreNoHashVerifyNothing) {
  const std::string good = hashPassword("pw", {10, 8, 1});
  // "scrypt$10$8$1" is 13 characters long, so the tail keeps its leading "$" and can be glued to
  // another header as it is. A cost with more or fewer digits would need another offset.
  const std::string tail = good.substr(13);  // "$SALT$HASH"
  // Each text breaks one thing: nothing stored, the bare password, no salt or hash, another
  // scheme, a cost too large, a cost that is no number, a hash cut short, and a surplus separator.
  // The cost of 30 would ask for 128 * 2^30 * 8 bytes = 1 TiB, so it must be rejected before
  // scrypt runs.
  for (const std::string& stored :
       {std::string(), std::string("pw"), std::string("scrypt$10$8$1$"), "bcrypt$10$8$1" + tail,
        "scrypt$30$8$1" + tail,  // beyond the memory allowed
        "scrypt$x$8$1" + tail, good.substr(0, good.size() - 4), good + "$"}) {
    EXPECT_FALSE(verifyPassword("pw", stored)) << stored;
  }
}

TEST(ConsolePassword, OneTimePasswordsAreFourGroupsOfUnambiguousLetters) {
  // The alphabet leaves out i, l, o, 0 and 1, which are easily misread when a password is copied
  // by hand. 31 characters remain, for 16 positions.
  const std::regex shape("[a-hjkmnp-z2-9]{4}(-[a-hjkmnp-z2-9]{4}){3}");
  const std::string a = oneTimePassword();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_NE(oneTimePassword(), a);
}

TEST(ConsolePassword, NewPasswordsNeedTenCharacters) {
  // Length is counted in characters, not bytes: nine Chinese characters are 27 bytes of UTF-8 and
  // still too short, ten are enough. There is an upper bound as well, which 257 letters exceed.
  // The last case has ten bytes, but 0xff cannot occur in UTF-8.
  struct Case {
    std::string password;
    bool accepted;
  } cases[] = {{"123456789", false},           {"1234567890", true},
               {"素食素食素食素食素", false},  {"素食素食素食素食素食", true},
               {std::string(257, 'a'), false}, {"abcdefghi\xff", false}};
  // passwordProblem returns the complaint as text, so an empty result means the password is
  // accepted.
  for (const auto& c : cases)
    EXPECT_EQ(passwordProblem(c.password).empty(), c.accepted) << c.password;
}

// An address is refused after five failures for one account, or twenty for any; an account's
// failures from elsewhere only make its sign-ins wait, longer with each one.
TEST(ConsoleLimits, FailuresRefuseTheFailingAddressAndOnlySlowDownTheAccount) {
  using std::chrono::milliseconds;
  // admit() books the attempt as a failure at once, and succeeded() takes that back; there is no
  // call to report a failure. A caller that forgets succeeded() after a correct password therefore
  // uses up the operator's own allowance.
  LoginLimiter limiter;
  const std::int64_t t = 1000;
  // A success does not count; each failure does.
  EXPECT_EQ(limiter.admit("10.0.0.1", "ada", t), milliseconds(0));
  limiter.succeeded("10.0.0.1", "ada", t);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(limiter.admit("10.0.0.1", "ada", t + i), milliseconds(0)) << i;
  // A refusal is an empty result, which differs from a wait of zero: milliseconds(0) means go
  // ahead now.
  EXPECT_FALSE(limiter.admit("10.0.0.1", "ada", t + 10));
  // Another address is never refused for the account, only slowed down, more with each failure.
  const milliseconds waits[] = {milliseconds(100), milliseconds(200), milliseconds(400),
                                milliseconds(800), milliseconds(1000)};
  // The account has five failures when this loop starts, and each admission adds one. Waits begin
  // at 100 ms with five failures and double with each further one; the fifth would be 1600 ms but
  // is capped at 1000.
  for (const auto wait : waits)
    EXPECT_EQ(limiter.admit("10.0.0.2", "ada", t + 10), wait);
  EXPECT_FALSE(limiter.admit("10.0.0.2", "ada", t + 10)) << "it has failed five times itself";
  EXPECT_EQ(limiter.admit("10.0.0.3", "ada", t + 11), milliseconds(1000));
  limiter.succeeded("10.0.0.3", "ada", t + 11);
  // The failing address may still try another account, up to twenty failures in all.
  for (std::size_t i = LoginLimiter::kFailures; i < LoginLimiter::kAddressFailures; ++i)
    EXPECT_TRUE(limiter.admit("10.0.0.1", "bob" + std::to_string(i), t + 10)) << i;
  // Five failures for ada and fifteen for bob5 to bob19 make twenty from this address, so carol is
  // refused without a single failure of her own.
  EXPECT_FALSE(limiter.admit("10.0.0.1", "carol", t + 10));
  // Refused attempts do not count; the oldest failure leaves the minute at t + 60.
  EXPECT_FALSE(limiter.admit("10.0.0.1", "ada", t + 59));
  // The failure booked at t has just left both counts, taking ada's from this address to four and
  // the address's total to nineteen. This admission is itself booked at t + 60, but one failure is
  // too few to make the account wait below.
  EXPECT_TRUE(limiter.admit("10.0.0.1", "ada", t + 60));
  // A minute after the last failure the account waits no more.
  EXPECT_EQ(limiter.admit("10.0.0.4", "ada", t + 71), milliseconds(0));
}

TEST(ConsoleSessions, EndAfterIdleTimeAfterTheirLifetimeOrWhenEnded) {
  SessionTable table;
  ConsoleSession s;
  s.operatorName = "ada";
  // Times are plain seconds handed in by the caller, so the test decides when a session ages. The
  // token is 64 characters, as is the CSRF token that start() adds to the stored copy.
  const std::string token = table.start(s, 0);
  EXPECT_EQ(token.size(), 64u);
  // Stops the test here if the session is missing, because the next lines dereference the result.
  ASSERT_TRUE(table.find(token, 10));
  EXPECT_EQ(table.find(token, 10)->operatorName, "ada");
  EXPECT_EQ(table.find(token, 10)->csrf.size(), 64u);
  EXPECT_FALSE(table.find(token + "0", 10));
  EXPECT_FALSE(table.find("", 10));
  // Used every hour it lives twelve hours, then ends.
  for (std::int64_t t = 3600; t < SessionTable::kLifetime; t += 3600)
    ASSERT_TRUE(table.find(token, t)) << t;
  // The last use was an hour earlier, a gap the loop has shown to be harmless, so it is the
  // lifetime and not idleness that ends the session here. Use extends the idle time but never the
  // lifetime.
  EXPECT_FALSE(table.find(token, SessionTable::kLifetime));

  const std::string idle = table.start(s, 0);
  // Not used since its start at 0, the session is already gone when exactly kIdle seconds have
  // passed; the limit itself is outside the allowed time.
  EXPECT_FALSE(table.find(idle, SessionTable::kIdle));
  const std::string ended = table.start(s, 0);
  table.end(ended);
  EXPECT_FALSE(table.find(ended, 1));
}

TEST(ConsoleFiles, TheOverrideThenTheInstalledFolderThenTheSourceTree) {
  TempDir dir;
  const auto prefix = dir.path() / "prefix";
  std::filesystem::create_directories(prefix / "bin");
  // The third entry is relative to the folder of the executable: from prefix/bin,
  // "../share/qinghe/console" leads to prefix/share/qinghe/console. The source tree is the last
  // resort and is returned without having been created here.
  ConsolePlaces places{std::nullopt, prefix / "bin" / "qinghe-server", "../share/qinghe/console",
                       "/src/server/console"};
  EXPECT_EQ(consoleRoot(places), "/src/server/console");
  std::filesystem::create_directories(prefix / "share/qinghe/console");
  EXPECT_EQ(consoleRoot(places), "/src/server/console");  // no index.html yet
  // The temporary stream is closed at the end of this statement, so the file exists before the
  // next lookup. It is index.html, not the folder, that makes an installed console count.
  std::ofstream(prefix / "share/qinghe/console/index.html") << "<!doctype html>";
  EXPECT_EQ(consoleRoot(places), prefix / "share/qinghe/console");
  // The override wins even over a complete installed folder, and it is returned although nothing
  // was created there.
  places.override = "/elsewhere";
  EXPECT_EQ(consoleRoot(places), "/elsewhere");
}

// Gives the suite its name and uses the fixture's default options, under which the server trusts
// no proxy headers.
class ConsoleAuth : public ConsoleTest {};

TEST_F(ConsoleAuth, EveryPathButTheSignInPageNeedsASession) {
  // Without a session, a GET for a page is redirected to the sign-in page, while API calls and
  // POSTs get a JSON 401 that a script can handle. Unknown paths answer just like known ones, so
  // the reply does not tell which exist. Under /admin/login/ the sign-in page's own script and
  // style are served, but app.js is not.
  struct Case {
    const char* method;
    const char* target;
    int status;
  } cases[] = {
      {"GET", "/admin/", 303},
      {"GET", "/admin/app.js", 303},
      {"GET", "/admin/style.css", 303},
      {"GET", "/admin/no-such-page", 303},
      {"GET", "/admin/api/session", 401},
      {"GET", "/admin/api/proposals", 401},
      {"GET", "/admin/api/audit", 401},
      {"GET", "/admin/api/export", 401},
      {"GET", "/admin/api/stores/k01", 401},
      {"GET", "/admin/api/nothing", 401},
      {"POST", "/admin/api/stores/k01/close", 401},
      {"POST", "/admin/api/import", 401},
      {"POST", "/admin/", 401},
      {"GET", "/admin/login", 200},
      {"GET", "/admin/login/login.js", 200},
      {"GET", "/admin/login/style.css", 200},
      {"GET", "/admin/login/app.js", 303},
      {"GET", "/admin", 308},
  };
  for (const auto& c : cases) {
    const Reply r = httpRequest(server.port(), c.method, c.target, "reason=x",
                                {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " " << r.body;
    if (c.status == 303) {
      EXPECT_EQ(r.header("Location"), "/admin/login") << c.target;
    }
    if (c.status == 401) {
      EXPECT_EQ(r.json()["error"], true) << c.target;
    }
    // Checked on redirects and errors too, not just on pages that were served.
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << c.target;
  }
  // A cookie that no session has is no session.
  EXPECT_EQ(get("/admin/api/session", {"qh_console=0123", ""}).status, 401);
  // The app's endpoints need none.
  EXPECT_EQ(server.get("/v1/version").status, 200);
  EXPECT_EQ(server.get("/v1/meal/test/syssum?User=d").status, 200);
}

TEST_F(ConsoleAuth, TheSignInPageIsServedWithAStrictPolicy) {
  const Reply r = httpRequest(server.port(), "GET", "/admin/login");
  EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
  EXPECT_NE(r.body.find("login-form"), std::string::npos);
  EXPECT_NE(r.header("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  // Scripts and styles revalidate by their ETag.
  const Reply script = httpRequest(server.port(), "GET", "/admin/login/login.js");
  EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
  // Sending the ETag back must yield 304 with no body, so an unchanged script costs a round trip
  // but no download. The page itself is no-store and is fetched anew.
  const Reply again = httpRequest(server.port(), "GET", "/admin/login/login.js", "",
                                  {{"If-None-Match", script.header("ETag")}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
}

TEST_F(ConsoleAuth, AWrongPasswordOrAnUnknownAccountIsRefusedAlike) {
  // The second case pairs ada's real password with an unknown name. All four must give the same
  // status and message, or the reply would reveal which accounts exist. Four attempts also stay
  // below the five failures at which the limiter would answer 429 instead.
  for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
           {"ada", "wrong-password"}, {"nobody", kAdaPassword}, {"", ""}, {"a d a", "x"}}) {
    const Reply r = login(name, password);
    EXPECT_EQ(r.status, 401) << name;
    EXPECT_EQ(r.json()["msg"], "帳號或密碼錯誤") << name;
    EXPECT_EQ(r.header("Set-Cookie"), "") << name;
  }
}

TEST_F(ConsoleAuth, TheSessionCookieIsHttpOnlyAndStrict) {
  const Reply r = login("ada", kAdaPassword);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["mustChangePassword"], false);
  const std::string cookie = r.header("Set-Cookie");
  // regex_match has to cover the whole header, so any additional attribute, such as Domain,
  // Max-Age or Secure, fails the test as surely as a missing one.
  EXPECT_TRUE(std::regex_match(
      cookie, std::regex("qh_console=[0-9a-f]{64}; Path=/admin/; HttpOnly; SameSite=Strict")))
      << cookie;
  // Without a proxy's word the connection is not TLS: no Secure, whatever a client claims.
  EXPECT_EQ(login("ada", kAdaPassword, {{"X-Forwarded-Proto", "https"}})
                .header("Set-Cookie")
                .find("Secure"),
            std::string::npos);
}

TEST_F(ConsoleAuth, SignInsAreRecordedInTheAuditLog) {
  signIn();
  // Rows come newest first: the fixture has already logged the creation of ada, yet the sign-in is
  // at index 0.
  const auto log = console().audit({"", std::nullopt, std::nullopt, 10}).rows;
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].action, "login");
  EXPECT_EQ(log[0].operatorName, "ada");
  EXPECT_EQ(log[0].time, now());
  EXPECT_EQ(log[0].detail, "來自 127.0.0.1");
}

TEST_F(ConsoleAuth, TheSixthWrongPasswordInAMinuteIsRefusedUnchecked) {
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(login("ada", "wrong-" + std::to_string(i)).status, 401) << i;
  const Reply sixth = login("ada", "wrong-6");
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(sixth.json()["msg"], "登入失敗太多次，請一分鐘後再試");
  EXPECT_EQ(login("ada", kAdaPassword).status, 429);  // not even checked
  // Moves the server's clock to 59 seconds after the failures, when they still count; one more
  // second frees the address. The attempts refused in between were not booked, otherwise the last
  // sign-in would still get 429.
  server.clock() += 59;
  EXPECT_EQ(login("ada", kAdaPassword).status, 429);
  server.clock() += 1;  // the first failure is a minute old
  EXPECT_EQ(login("ada", kAdaPassword).status, 200);
}

TEST_F(ConsoleAuth, WrongPasswordsSentTogetherPassTheLimitNoFaster) {
  // Each thread writes its own element and the vector is never resized, so no lock is needed. The
  // counts are read only after all threads have been joined.
  std::vector<int> statuses(10);
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < statuses.size(); ++i)
    senders.emplace_back([&, i] { statuses[i] = login("ada", "wrong").status; });
  for (auto& t : senders)
    t.join();
  // Exactly five get through because the limiter books an attempt before its password is checked.
  // If failures were booked after the check, all ten could be admitted while the first hash was
  // still being computed.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 5);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 5);
}

TEST_F(ConsoleAuth, CSRFTokensGuardEveryChange) {
  const Signed ada = signIn();
  const FormFields close = {{"reason", "測試"}};
  // The cases from another site or origin carry the right token and are still refused, so the
  // origin check stands beside the token check and does not replace it.
  struct Case {
    const char* what;
    FormFields fields;
    std::map<std::string, std::string> headers;
    int status;
  } cases[] = {
      {"no token", close, {}, 403},
      {"a wrong token", {{"reason", "測試"}, {"csrf", std::string(64, '0')}}, {}, 403},
      {"an empty token", {{"reason", "測試"}, {"csrf", ""}}, {}, 403},
      {"another site",
       {{"reason", "測試"}, {"csrf", ada.csrf}},
       {{"Sec-Fetch-Site", "cross-site"}},
       403},
      {"another origin",
       {{"reason", "測試"}, {"csrf", ada.csrf}},
       {{"Origin", "http://evil"}},
       403},
      {"the token in the form", {{"reason", "測試"}, {"csrf", ada.csrf}}, {}, 200},
  };
  for (const auto& c : cases) {
    // Brings k01 back to a state that can be closed, so that the status depends on the guard and
    // not on what an earlier case did. The last case succeeds, which is why the store is reopened
    // once more after the loop.
    server.storage().console().reopen("k01", {"t", "t", now()});
    // postBare sends just what it is given, whereas post adds the session's CSRF token itself.
    // Cases about a missing or wrong token have to use postBare.
    const Reply r = postBare("/admin/api/stores/k01/close", ada.cookie, c.fields, c.headers);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  server.storage().console().reopen("k01", {"t", "t", now()});
  const Reply header = postBare("/admin/api/stores/k01/close", ada.cookie, close,
                                {{"X-CSRF-Token", ada.csrf}, {"Sec-Fetch-Site", "same-origin"}});
  EXPECT_EQ(header.status, 200) << header.body;
  // Another session's token is not this one's.
  const Signed other = signIn();
  EXPECT_EQ(
      postBare("/admin/api/stores/k02/close", ada.cookie, {{"reason", "x"}, {"csrf", other.csrf}})
          .status,
      403);
  // The refused request must also have changed nothing.
  EXPECT_EQ(server.storage().console().store("k02")->state, StoreState::Listed);
}

// A request with a body that the console would refuse for its session, its site or its CSRF
// token is answered from its header: the import's 8 MiB are never waited for, let alone kept.
TEST_F(ConsoleAuth, BodiesWithoutASessionOrTokenAreRefusedBeforeTheyAreRead) {
  const Signed ada = signIn();
  const std::string cookie = "Cookie: " + ada.cookie + "\r\n";
  const std::string token = "X-CSRF-Token: " + ada.csrf + "\r\n";
  // The token travels in a header here, since that is all the server has seen when it decides. An
  // ordinary form may still carry its token in the body, so for forms the cases use a missing
  // session or a wrong header, not an absent one.
  struct Case {
    const char* what;
    std::string target;
    std::string fields;
    int status;
  } cases[] = {
      {"no session", "/admin/api/import?reason=x", "", 401},
      {"a session that has ended", "/admin/api/import?reason=x", "Cookie: qh_console=0123\r\n",
       401},
      {"no token", "/admin/api/import?reason=x", cookie, 403},
      {"a wrong token", "/admin/api/import?reason=x",
       cookie + "X-CSRF-Token: " + std::string(64, '0') + "\r\n", 403},
      {"another site", "/admin/api/import?reason=x",
       cookie + token + "Sec-Fetch-Site: cross-site\r\n", 403},
      {"a form without a session", "/admin/api/stores/k01/close", "", 401},
      {"a form with a wrong token", "/admin/api/stores/k01/close", cookie + "X-CSRF-Token: 00\r\n",
       403},
      {"a sign-in from another site", "/admin/login", "Origin: http://evil\r\n", 403},
  };
  for (const auto& c : cases) {
    const bool import = c.target.starts_with(kConsoleImportPath);
    RawClient client(server.port());
    // Announces a body of 8388608 bytes (8 MiB) for the import, or 60000 for a form, and never
    // sends it. A server that read the body first would not answer, and receive() below would
    // fail.
    client.send("POST " + c.target + " HTTP/1.1\r\nHost: x\r\n" + c.fields +
                "Content-Length: " + (import ? "8388608" : "60000") + "\r\n\r\n");
    EXPECT_TRUE(client.receive("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.what;
    EXPECT_TRUE(client.receive("\"error\":true")) << c.what;
  }
}

TEST_F(ConsoleAuth, AOneTimePasswordSignsInOnceAndOnlyLeadsToSettingANewOne) {
  addOperator("bob", "one-time-pw", true);
  const Reply first = login("bob", "one-time-pw");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.json()["mustChangePassword"], true);
  EXPECT_EQ(login("bob", "one-time-pw").status, 401) << "the one-time password signed in twice";
  const std::string firstCookie = first.header("Set-Cookie");
  // Keeps the part before the first ";", the name=value pair a browser would send back. The CSRF
  // token is not in the sign-in reply used here, so it is fetched with this cookie before the
  // first change is posted.
  Signed bob{firstCookie.substr(0, firstCookie.find(';')), ""};
  bob.csrf = get("/admin/api/session", bob).json().value("csrf", "");
  const json session = get("/admin/api/session", bob).json();
  EXPECT_EQ(session["mustChangePassword"], true);
  EXPECT_FALSE(session.contains("counts"));
  // 403 and not 401: the session is valid, but until a new password is set it may not read or
  // change console data.
  EXPECT_EQ(get("/admin/api/proposals", bob).status, 403);
  EXPECT_EQ(post("/admin/api/stores/k01/close", bob, {{"reason", "x"}}).status, 403);

  // Order matters: the first three attempts must leave the password as it was, since the fourth
  // still names one-time-pw as the current one. That password no longer signs in but is accepted
  // here. At eleven characters it is long enough, so the third case is refused for being the same
  // as the old one.
  struct Case {
    std::string current, next;
    int status;
  } cases[] = {{"wrong", "a-good-new-password", 403},
               {"one-time-pw", "short", 400},
               {"one-time-pw", "one-time-pw", 400},
               {"one-time-pw", "a-good-new-password", 200}};
  for (const auto& c : cases) {
    const Reply r =
        post("/admin/api/password", bob, {{"current", c.current}, {"password", c.next}});
    EXPECT_EQ(r.status, c.status) << c.next << ": " << r.body;
  }
  // This session goes on; the one-time password is used up.
  EXPECT_EQ(get("/admin/api/proposals", bob).status, 200);
  EXPECT_EQ(login("bob", "one-time-pw").status, 401);
  EXPECT_EQ(login("bob", "a-good-new-password").json()["mustChangePassword"], false);
  EXPECT_EQ(console().audit({"password", std::nullopt, std::nullopt, 1}).rows.at(0).operatorName,
            "bob");
  // A new password ends bob's other sessions, not this one.
  const Signed other = signIn("bob", "a-good-new-password");
  EXPECT_EQ(post("/admin/api/password", bob,
                 {{"current", "a-good-new-password"}, {"password", "another-good-password"}})
                .status,
            200);
  EXPECT_EQ(get("/admin/api/session", other).status, 401);
  EXPECT_EQ(get("/admin/api/session", bob).status, 200);
}

// Sign-ins sent together with one one-time password: exactly one gets a session.
TEST_F(ConsoleAuth, AOneTimePasswordSentTogetherSignsInOnce) {
  addOperator("bob", "one-time-pw", true);
  std::vector<int> statuses(LoginLimiter::kFailures);  // as many as one address may fail
  std::vector<std::thread> senders;
  for (std::size_t i = 0; i < statuses.size(); ++i)
    senders.emplace_back([&, i] { statuses[i] = login("bob", "one-time-pw").status; });
  for (auto& t : senders)
    t.join();
  // Checking the one-time password and using it up must be a single step. If they were separate,
  // two sign-ins could both pass the check before either marked it as used. With five senders the
  // other four get 401, and none reaches the limiter's 429.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), statuses.size() - 1);
}

TEST_F(ConsoleAuth, LogoutEndsTheSession) {
  const Signed ada = signIn();
  const Reply out = post("/admin/api/logout", ada);
  EXPECT_EQ(out.status, 200);
  EXPECT_NE(out.header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  // The cookie is sent again on purpose: logging out must end the session on the server, not
  // merely ask the browser to drop its cookie.
  EXPECT_EQ(get("/admin/api/session", ada).status, 401);
}

TEST_F(ConsoleAuth, AddOperatorPrintsAOneTimePasswordAndResetEndsTheOldOne) {
  const std::string db = server.databaseUrl();
  const auto added = runServerCommand(
      {"admin", "add-operator", "carol", "--database", db, "--data", server.dataDir().string()});
  ASSERT_EQ(added.status, 0) << added.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(added.out, m, std::regex("one-time password: (\\S+)")));
  // The match refers to text inside added.out, so the password is copied out before m is reused
  // for the reset's output.
  const std::string password = m[1];
  const Signed carol = signIn("carol", password);
  EXPECT_EQ(get("/admin/api/session", carol).json()["mustChangePassword"], true);

  // Exit status 1 means the accounts on record stand in the way: carol already exists here, and
  // dave, reset below, does not. Status 2 is for a name that is unacceptable in itself, such as
  // one with a space.
  EXPECT_EQ(runServerCommand({"admin", "add-operator", "carol", "--database", db, "--data",
                              server.dataDir().string()})
                .status,
            1);
  EXPECT_EQ(runServerCommand({"admin", "add-operator", "no one", "--database", db, "--data",
                              server.dataDir().string()})
                .status,
            2);
  EXPECT_EQ(runServerCommand({"admin", "add-operator", "dave", "--reset", "--database", db,
                              "--data", server.dataDir().string()})
                .status,
            1);
  // The command gets just the database and the data folder, yet the running server must stop
  // accepting carol's session at once.
  const auto reset = runServerCommand({"admin", "add-operator", "carol", "--reset", "--database",
                                       db, "--data", server.dataDir().string()});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(get("/admin/api/session", carol).status, 401);  // the old session ended
  EXPECT_EQ(login("carol", password).status, 401);
  ASSERT_TRUE(std::regex_search(reset.out, m, std::regex("one-time password: (\\S+)")));
  EXPECT_EQ(login("carol", m[1]).status, 200);
  const auto log = auditOf("");
  std::vector<std::string> actions;
  for (const auto& e : log)
    if (e.operatorName == kCommandLineOperator) actions.push_back(e.action + " " + e.detail);
  // Newest first, and limited to what the command line did, so carol's sign-ins are left out. The
  // three failed commands left no entry. The one for ada comes from the fixture's setup.
  EXPECT_EQ(actions,
            (std::vector<std::string>{"reset-password 帳號 carol", "add-operator 帳號 carol",
                                      "add-operator 帳號 ada"}));
}

class ConsoleBehindProxy : public ConsoleTest {
 protected:
  ConsoleBehindProxy() : ConsoleTest(proxied()) {}
  // Static because it runs while the base class is still waiting for its argument, when no member
  // function of the object may be called yet.
  static ConsoleOptions proxied() {
    ConsoleOptions o;
    o.behindProxy = true;
    return o;
  }
};

TEST_F(ConsoleBehindProxy, TheProxyNamesTheClientAndTheScheme) {
  // The same header that is ignored without a proxy is believed here, and Secure is set per
  // sign-in: the next one, without the header, does not get it.
  const Reply tls = login("ada", kAdaPassword, {{"X-Forwarded-Proto", "https"}});
  EXPECT_NE(tls.header("Set-Cookie").find("; Secure"), std::string::npos);
  EXPECT_EQ(login("ada", kAdaPassword).header("Set-Cookie").find("Secure"), std::string::npos);
  // Failures count per client the proxy names (its last X-Forwarded-For entry).
  for (std::size_t i = 0; i < LoginLimiter::kAddressFailures; ++i)
    login("nobody" + std::to_string(i), "x", {{"X-Forwarded-For", "198.51.100.7, 203.0.113.9"}});
  // Twenty failures spread over twenty names keep each account below five, so it is the address
  // total that refuses. The last entry counts because the nearest proxy appended it, while earlier
  // ones may be whatever the client sent. The first entry's address has no failures and signs in
  // below.
  EXPECT_EQ(login("ada", kAdaPassword, {{"X-Forwarded-For", "203.0.113.9"}}).status, 429);
  EXPECT_EQ(login("ada", kAdaPassword, {{"X-Forwarded-For", "198.51.100.7"}}).status, 200);
}

// Wrong passwords for an account from one address refuse that address, not the operator who
// signs in from another.
TEST_F(ConsoleBehindProxy, FailuresFromOneAddressDoNotLockTheAccountOut) {
  const std::map<std::string, std::string> attacker = {{"X-Forwarded-For", "203.0.113.9"}};
  for (std::size_t i = 0; i < LoginLimiter::kFailures; ++i)
    EXPECT_EQ(login("ada", "wrong", attacker).status, 401) << i;
  EXPECT_EQ(login("ada", kAdaPassword, attacker).status, 429);
  // With five failures on the account the limiter asks for a wait of 100 ms, and then the sign-in
  // goes through.
  EXPECT_EQ(login("ada", kAdaPassword, {{"X-Forwarded-For", "198.51.100.7"}}).status, 200);
}

TEST(ConsoleAbsent, WithoutAConsoleAdminPathsAreUnknown) {
  // A server started without console options has no admin routes at all: it answers 404, not the
  // redirect or 401 that would hint at a console.
  TestServer plain;
  EXPECT_EQ(plain.get("/admin/").status, 404);
  EXPECT_EQ(plain.get("/admin/login").status, 404);
}

}  // namespace
}  // namespace qinghe::server::test
