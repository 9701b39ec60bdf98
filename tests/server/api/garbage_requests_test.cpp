/*
 * Throws pseudo-random requests at handleRequest in process, without a socket, and checks only the
 * general shape of what comes back. The first test glues a path, a query and a body from the
 * tables below into 3000 requests against a seeded database. The second turns on the development
 * services and builds 1500 targets for them from URL pieces. Both generators start from fixed
 * seeds, and each request is put in the trace, so a failure names its input.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// Fields the endpoints read, and values of every kind and some of the wrong ones.
const char* const kFields[] = {"name", "lat2", "lon2",  "typename", "sort",   "kind",    "type",
                               "to",   "star", "types", "remark",   "device", "address", "county",
                               "area", "q",    "ll",    "phone",    "x"};
// Each entry is raw JSON text pasted into the body as it stands, so the inner quotes decide
// whether a field is a string or a number. 1e400 is beyond a double, 18446744073709551616 is one
// more than an unsigned 64-bit integer holds, and a bare NaN makes the whole body invalid JSON.
const char* const kValues[] = {"\"\"",
                               "\"1\"",
                               "\"2\"",
                               "\"高雄市\"",
                               "\"高雄市,左營區\"",
                               "\"22.6\"",
                               "\"120.3\"",
                               "\"k01\"",
                               "\"meal\"",
                               "\"全素,中式\"",
                               "\"22.66+120.30\"",
                               "3",
                               "-1",
                               "0",
                               "1e400",
                               "-1e400",
                               "18446744073709551616",
                               "9223372036854775807",
                               "2.5",
                               "null",
                               "true",
                               "[]",
                               "{}",
                               "[\"a\"]",
                               "{\"a\":1}",
                               "\"\\u0000\"",
                               "\"\\ud800\"",
                               "NaN",
                               "\"nan\"",
                               "\"inf\"",
                               "1e-400"};
const char* const kPaths[] = {"/v1/version",
                              "/v1/user/loginuser",
                              "/v1/meal/test/typename",
                              "/v1/meal/test/city",
                              "/v1/meal/test/countyallDistance",
                              "/v1/meal/test/countyall/",
                              "/v1/meal/test/storesall/",
                              "/v1/meal/test/InsidePages/k01",
                              "/v1/meal/test/InsidePages/",
                              "/v1/favorites/test/favorites/meal",
                              "/v1/favorites/test/favorites",
                              "/v1/favorites/test/favoritesdelete",
                              "/v1/score/test/score",
                              "/v1/closed/test/closed",
                              "/v1/meal/test/addmeal",
                              "/v1/meal/test/addmealdata",
                              "/v1/meal/test/syssum",
                              "/v1/activity/test",
                              "/v1/image/test/act1.png",
                              "/v1/image/test/..%2F..%2Fetc%2Fpasswd",
                              "/v1/video/test/SearchVideo/",
                              "/v1/",
                              "/",
                              "/v1/meal/test/InsidePages/%FF%00",
                              "/v1//meal/test/city"};
// Besides ordinary queries these hold repeated and empty parameters, a byte that is not UTF-8, and
// percent escapes that are cut off (a%) or not hexadecimal (%zz).
const char* const kQueries[] = {"",
                                "?User=dev1",
                                "?User=dev1&pageToken=AAAA",
                                "?User=dev1&pageToken=%2B%2F%3D%3D",
                                "?User=%FF",
                                "?User=dev1&User=dev2",
                                "?pageToken=&User=dev1",
                                "?User=a%",
                                "?&&==&User=dev1&pageToken=%zz",
                                "?User=dev1&pageToken=eyJsIjoibmVhcmJ5In0="};

// Draws one of four body shapes. Cases 0 to 2 have one chance in six each, and the default takes
// 3, 4 and 5, so half of the bodies are objects that get as far as the field checks.
std::string randomBody(std::mt19937& rng) {
  // The list must be taken by reference: by value the array would decay to a pointer and std::size
  // would not compile.
  auto pick = [&](auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
  };
  switch (rng() % 6) {
    case 0: {  // bytes
      std::string s(rng() % 40, '\0');
      for (char& c : s)
        c = static_cast<char>(rng() & 0xff);
      return s;
    }
    case 1:  // nesting
      // Up to 2999 open brackets and none closed, to drive a parser deep into nesting. A length of
      // 0 gives an empty body.
      return std::string(rng() % 3000, '[');
    case 2: {  // a valid object cut short
      std::string s = "{\"name\":\"高雄市\",\"lat2\":\"22.6\",\"lon2\":\"120.3\"}";
      // The length is at most size - 1, so the closing brace is always lost. The cut counts bytes
      // and can also split one of the Chinese characters.
      return s.substr(0, rng() % s.size());
    }
    default: {  // an object of known fields with values of any kind, keys may repeat
      std::string s = "{";
      // Between 0 and 7 fields; with 0 the body is the valid empty object {}.
      const int n = static_cast<int>(rng() % 8);
      for (int i = 0; i < n; ++i) {
        if (i) s += ",";
        s += "\"" + std::string(pick(kFields)) + "\":" + pick(kValues);
      }
      return s + "}";
    }
  }
}

bool isJsonError(const Response& r) {
  // With exceptions off, a body that does not parse gives a discarded value. That is no object, so
  // the && chain stops before value() or j["msg"] could throw on it.
  auto j = json::parse(r.body, nullptr, false);
  return j.is_object() && j.value("error", false) && j["msg"].is_string() &&
         !j["msg"].get<std::string>().empty();
}

// Garbage targets and bodies never crash the handler nor make it fail: each is answered, every
// refusal is a 4xx JSON error, and no request reaches the catch-all 500.
TEST(GarbageRequests, AreRefusedWithJsonErrorsNeverWithA500) {
  TempDir dir;
  auto db = openDatabase(testDatabaseUrl(dir.path(), "g.db"));
  auto storage = db->connect();
  storage->maintenance().seed(smallSeed());
  ApiContext context;
  context.tokens = PageTokenSigner("garbage-test-secret-0123456789abcdef");
  context.imagesDir = dir.path() / "images";
  // A fixed clock keeps the answers independent of when the test runs.
  context.now = [] { return std::int64_t{1700000000}; };
  // The fixed seed repeats the same run each time with one standard library. Another may map the
  // distribution's draws differently and so pick other entries.
  std::mt19937 rng(20240601);
  auto pick = [&](auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
  };
  for (int i = 0; i < 3000; ++i) {
    // A quarter of the requests are PUT; the rest split evenly between POST and GET, three eighths
    // each.
    const std::string method = rng() % 4 ? (rng() % 2 ? "POST" : "GET") : "PUT";
    const std::string target = std::string(pick(kPaths)) + pick(kQueries);
    const std::string body = randomBody(rng);
    const Response r = handleRequest(makeRequest(method, target, body), *storage, context);
    // The body is cut to 80 bytes because a nested one can be thousands long.
    SCOPED_TRACE(method + " " + target + " " + body.substr(0, 80));
    ASSERT_GE(r.status, 200);
    ASSERT_LT(r.status, 500) << r.body;
    if (r.status >= 400) {
      ASSERT_TRUE(isJsonError(r)) << r.body;
    }
  }
}

// The stand-ins, given garbage queries, answer in their services' layouts and never fail.
TEST(GarbageRequests, StandInsNeverFail) {
  // Each prefix ends where a value begins, so the pieces land inside that value, until an & among
  // them starts another parameter.
  const char* const prefixes[] = {
      "/maps/api/geocode/json?address=", "/maps/api/geocode/json?latlng=",
      "/youtube/v3/videos?part=snippet&id=", "/vi/"};
  // Valid encoded text is mixed with separators, a lone UTF-8 lead byte (%C3), an encoded NUL, a
  // bare percent sign and 1e999, which no double holds.
  const char* const pieces[] = {"%E9%AB%98%E9%9B%84%E5%B8%82",
                                "%E5%B7%A6%E7%87%9F%E5%8D%80",
                                "%FF",
                                "%C3",
                                "%00",
                                "22.6",
                                ",",
                                "120.3",
                                "+",
                                "%2C",
                                "&",
                                "=",
                                "%",
                                "1e999",
                                "nan",
                                "demoVid0001",
                                "/mqdefault.jpg",
                                "%E8%B7%AF",
                                "12",
                                "%E8%99%9F",
                                "-"};
  std::mt19937 rng(99);
  auto pick = [&](auto& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
  };
  TempDir dir;
  auto db = openDatabase(testDatabaseUrl(dir.path(), "g.db"));
  auto storage = db->connect();
  ApiContext context;
  context.devServices = true;
  for (int i = 0; i < 1500; ++i) {
    std::string target = pick(prefixes);
    // With 0 pieces the prefix is sent alone, which covers the empty value.
    const int n = static_cast<int>(rng() % 8);
    for (int k = 0; k < n; ++k)
      target += pick(pieces);
    SCOPED_TRACE(target);
    const Response r = handleRequest(makeRequest("GET", target), *storage, context);
    // Only a 5xx fails here; refusing a garbage query with a 4xx is a fine answer.
    ASSERT_LT(r.status, 500) << r.body;
  }
}

}  // namespace
}  // namespace qinghe::server::test
