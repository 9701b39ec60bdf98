/*
 * Sends requests that the server must refuse and checks that they still get the right status and,
 * in most tests, a JSON error the app can show. Bad bodies, device ids, paths and image names go
 * through the normal request helpers. Cases that need exact bytes or an unfinished request use a
 * raw exchange. The last two tests cover the connection itself: reuse for a second request and the
 * cut-off of a slow client.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// The content type is matched as a prefix, so a charset may follow it. is_object() must come
// before value(), which throws on other types; a missing msg reads as null and gives false.
bool isJsonError(const Reply& r) {
  auto j = r.json();
  return r.contentType.find("application/json") == 0 && j.is_object() && j.value("error", false) &&
         j["msg"].is_string() && !j["msg"].get<std::string>().empty();
}

TEST(Errors, MalformedBodiesNameTheProblem) {
  TestServer server;
  // The mention is a text the message must contain, and an empty one marks a body that must be
  // accepted. In the case with lat2 twice both values are valid, so it is the repetition that is
  // refused.
  struct Case {
    std::string body;
    std::string mention;
  } cases[] = {
      {"{not json", "JSON"},
      {"[1,2]", "object"},
      {R"({"lat2":"22.6","lon2":"120.3"})", ""},  // name may be absent: not an error
      {R"({"name":"高雄市","lon2":"120.3"})", "lat2"},
      {R"({"name":"高雄市","lat2":"north","lon2":"120.3"})", "lat2"},
      {R"({"name":"高雄市","lat2":"95","lon2":"120.3"})", "lat2"},
      {R"({"name":5,"lat2":"22.6","lon2":"120.3"})", "name"},
      {R"({"name":"高雄市","lat2":"22.6","lon2":"120.3","sort":"3"})", "sort"},
      {"\xff\xfe", "UTF-8"},
      {R"({"name":"高雄市","lat2":"22.6","lon2":"120.3","lat2":"0"})", "lat2"},
      {"", "JSON"},
  };
  for (const auto& c : cases) {
    // The body is sent as raw text, since a json value could not hold these malformed inputs.
    auto r = httpRequest(server.port(), "POST", "/v1/meal/test/countyallDistance?User=d", c.body);
    if (c.mention.empty()) {
      EXPECT_EQ(r.status, 200) << c.body;
      continue;
    }
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_TRUE(isJsonError(r)) << r.body;
    EXPECT_NE(r.json()["msg"].get<std::string>().find(c.mention), std::string::npos) << r.body;
  }
}

TEST(Errors, RequestsWithoutAValidUserGet400) {
  TestServer server;
  const std::string bad = std::string(129, 'a');
  // The id may have up to 128 characters, so 129 is refused here and 128 accepted below. %01
  // decodes to a control character.
  for (const std::string& query :
       {std::string(""), std::string("?User="), "?User=" + bad, std::string("?User=%01x")}) {
    for (const char* path : {"/v1/meal/test/typename", "/v1/meal/test/city", "/v1/meal/test/syssum",
                             "/v1/activity/test", "/v1/meal/test/InsidePages/k01"}) {
      auto r = server.get(path + query);
      EXPECT_EQ(r.status, 400) << path << query;
      EXPECT_TRUE(isJsonError(r));
    }
  }
  EXPECT_EQ(server.get("/v1/meal/test/typename?User=" + std::string(128, 'a')).status, 200);
  EXPECT_EQ(server.get("/v1/version").status, 200);
}

TEST(Errors, UnknownStoresPathsAndMethodsAreJson) {
  TestServer server;
  auto detail = server.get("/v1/meal/test/InsidePages/nope?User=d");
  EXPECT_EQ(detail.status, 404);
  EXPECT_TRUE(isJsonError(detail));
  // An unknown store is an error for a favourite as well, so no favourite can point to nothing.
  auto fav = server.post("/v1/favorites/test/favorites?User=d", {{"type", "meal"}, {"to", "nope"}});
  EXPECT_EQ(fav.json()["error"], true);
  auto unknownPath = server.get("/v1/nothing/here?User=d");
  EXPECT_EQ(unknownPath.status, 404);
  EXPECT_TRUE(isJsonError(unknownPath));
  // The path exists but takes a post, so the answer is 405 and not 404.
  auto wrongMethod = server.get("/v1/score/test/score?User=d");
  EXPECT_EQ(wrongMethod.status, 405);
  EXPECT_TRUE(isJsonError(wrongMethod));
  EXPECT_TRUE(isJsonError(server.get("/")));
}

TEST(Errors, OversizedBodiesGet413AndOversizedHeaders431) {
  TestServer server;
  // 70 KiB of valid JSON, so that only its size can be the reason for refusal.
  std::string big = R"({"name":")" + std::string(70 * 1024, 'x') + R"("})";
  auto r = httpRequest(server.port(), "POST", "/v1/meal/test/storesall/?User=d", big);
  EXPECT_EQ(r.status, 413);
  EXPECT_TRUE(isJsonError(r));
  std::string headers =
      "GET /v1/version HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'y') + "\r\n\r\n";
  auto raw = rawExchange(server.port(), headers);
  // rfind with position 0 matches only at the start, so the status line itself must carry 431.
  EXPECT_EQ(raw.rfind("HTTP/1.1 431", 0), 0u) << raw.substr(0, 60);
  EXPECT_NE(raw.find("\"error\":true"), std::string::npos);
}

TEST(Errors, ImageNamesThatLeaveTheFolderGet404) {
  TestServer server;
  // This file lies one level above the images folder, where "../" would reach it.
  std::ofstream(server.dataDir() / "secret-file.txt") << "do not serve";
  std::ofstream(server.dataDir() / "images" / "ok.png") << "img";
  // Encoded separators, a backslash, a NUL and an absolute path are refused, and so are a
  // subfolder, a leading ".." without a separator and a non-ASCII name.
  for (const char* name :
       {"..%2Fsecret-file.txt", "%2E%2E%2Fsecret-file.txt", "..", "a%5Cb.png", "ok.png%00",
        "%2Fetc%2Fpasswd", "sub/ok.png", "..ok.png", "%E5%9C%96.png"}) {
    auto r = server.get(std::string("/v1/image/test/") + name + "?User=d");
    EXPECT_EQ(r.status, 404) << name;
    EXPECT_TRUE(isJsonError(r)) << name;
  }
  // A plain name in the same folder is served, so the refusals above come from the names and not
  // from a missing folder.
  EXPECT_EQ(server.get("/v1/image/test/ok.png?User=d").body, "img");
  EXPECT_EQ(server.get("/v1/image/test/missing.png?User=d").status, 404);
}

TEST(Errors, KeepAliveServesSeveralRequestsOnOneConnection) {
  TestServer server;
  // Both requests are written at once, and the second asks the server to close, which ends the
  // exchange.
  std::string two =
      "GET /v1/version HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /v1/version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  auto raw = rawExchange(server.port(), two);
  std::size_t first = raw.find("HTTP/1.1 200");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(raw.find("HTTP/1.1 200", first + 1), std::string::npos) << raw;
}

TEST(Errors, ASlowClientIsCutOffAtTheReadDeadline) {
  TestServer server;  // read deadline 1.5 s
  const auto started = std::chrono::steady_clock::now();
  // The blank line that ends the headers is missing, so the server keeps waiting for more until
  // its deadline.
  auto raw =
      rawExchange(server.port(), "GET /v1/version HTTP/1.1\r\nHost: x\r\n");  // never finishes
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(raw.find("200"), std::string::npos);
  // The bound is three times the deadline, which leaves room for a slow machine.
  EXPECT_LT(waited, std::chrono::milliseconds(4500));
}

}  // namespace
}  // namespace qinghe::server::test
