/*
 * Feeds scripted HTTP answers to the backend client and checks which Failure its handlers receive.
 * The table runs through a list request and sets kind, status, message and printed form side by
 * side; the second test does the same for an image download. An error envelope in the body decides
 * before the status does: with HTTP 500 it gives Refused, while an HTML page gives HttpStatus with
 * 500 and BadBody with 200.
 */
#include "services/result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/backend_api.h"
#include "services_fixture.h"

namespace qinghe::services {
namespace {

using testing::ApiFixture;
using Kind = Failure::Kind;

// What a list request's handler receives for each kind of unusable answer.
TEST(RequestFailure, CarriesKindStatusAndTheServersMsg) {
  const struct {
    const char* what;
    engine::HttpResponse response;
    Failure expected;
    // The printed form adds the message after a colon only if there is one, and a network failure
    // shows no status.
    const char* described;
  } cases[] = {
      {"no connection",
       {.isError = true, .errorMessage = "Couldn't connect to server"},
       {Kind::Network, 0, "Couldn't connect to server"},
       "network: Couldn't connect to server"},
      {"refused page",
       {.status = 400, .body = R"({"error":true,"msg":"invalid pageToken"})"},
       {Kind::Refused, 400, "invalid pageToken"},
       "refused (HTTP 400): invalid pageToken"},
      {"refused with 200",
       {.status = 200, .body = R"({"error":"true","msg":"已重覆回報唷"})"},
       {Kind::Refused, 200, "已重覆回報唷"},
       "refused (HTTP 200): 已重覆回報唷"},
      {"server error with its envelope",
       {.status = 500, .body = R"({"error":true,"msg":"internal error"})"},
       {Kind::Refused, 500, "internal error"},
       "refused (HTTP 500): internal error"},
      {"server error from a proxy",
       {.status = 500, .body = "<html>Internal Server Error</html>"},
       {Kind::HttpStatus, 500, ""},
       "HTTP 500"},
      {"not JSON",
       {.status = 200, .body = "<html>oops</html>"},
       {Kind::BadBody, 200, ""},
       "bad body (HTTP 200)"},
      {"no list",
       {.status = 200, .body = R"({"error":false,"result":"none"})"},
       {Kind::BadBody, 200, ""},
       "bad body (HTTP 200)"},
  };
  for (const auto& c : cases) {
    // A fresh client for each case keeps one scripted answer from reaching the next case.
    ApiFixture f;
    f.http.answer("favorite", c.response);
    std::optional<Result<StoreList>> got;
    f.api.favouriteStores({}, "", [&](Result<StoreList> r) { got = std::move(r); });
    f.settle();
    // The outer optional tells whether the handler ran at all, the inner Result whether it got a
    // list; error() is read only once both are settled.
    ASSERT_TRUE(got) << c.what;
    ASSERT_FALSE(*got) << c.what;
    EXPECT_EQ(got->error(), c.expected) << c.what;
    EXPECT_EQ(got->error().describe(), c.described) << c.what;
  }
}

TEST(RequestFailure, ADownloadThatFailsCarriesItsStatus) {
  ApiFixture f;
  f.http.answer("vi/missing404", {.status = 404, .body = "no such image"});
  std::optional<Result<ImageFile>> got;
  f.api.videoThumbnail("missing404", {}, [&](Result<ImageFile> r) { got = std::move(r); });
  f.settle();
  ASSERT_TRUE(got && !*got);
  // The text body of the 404 plays no part here: for a download the status alone makes the
  // failure.
  EXPECT_EQ(got->error().kind, Kind::HttpStatus);
  EXPECT_EQ(got->error().status, 404);
}

}  // namespace
}  // namespace qinghe::services
