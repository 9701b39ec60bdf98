/*
 * Checks the YouTube video client from the URL it requests to the fields or Failure it hands back.
 * YoutubeFixture puts the client on ApiFixture's scripted transport: a test scripts an answer,
 * calls ask() and looks at got. That optional stays empty until the callback runs and then holds a
 * Result, which is either videos or a Failure, so tests check both layers before reading. The
 * parsing of odd items is tested directly on text.
 */
#include "services/youtube_api.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/envelopes.h"
#include "services_fixture.h"

namespace qinghe::services {
namespace {

using testing::ApiFixture;
using Kind = Failure::Kind;

// An answer as the API writes it: counts as texts, the time stamp with milliseconds.
constexpr const char* kAnswer = R"({
  "kind": "youtube#videoListResponse",
  "etag": "x",
  "items": [{
    "kind": "youtube#video",
    "id": "abc123DEF45",
    "snippet": {"publishedAt": "2012-06-20T22:45:24.000Z", "title": "香菇素肉燥",
                "description": "第一行\n第二行", "channelTitle": "青禾"},
    "contentDetails": {"duration": "PT1H2M3S", "dimension": "2d"},
    "statistics": {"viewCount": "1234567", "likeCount": "10"}
  }],
  "pageInfo": {"totalResults": 1, "resultsPerPage": 1}
})";

// A plain struct, not a gtest fixture, so a test can make several, as the failure table does. The
// client can take http and config because the base class is built before it.
struct YoutubeFixture : ApiFixture {
  YoutubeApi youtube{http, config};
  std::optional<Result<YoutubeVideos>> got;

  // Settles before returning, so an answer due within 100 ms is already in got.
  void ask(const std::string& id = "abc123DEF45") {
    youtube.videos(id, {}, [this](Result<YoutubeVideos> r) { got = std::move(r); });
    settle();
  }
};

TEST(YoutubeApi, AsksForTheThreePartsOfOneVideoWithTheKeyAndReadsTheAnswer) {
  YoutubeFixture f;
  f.http.succeed("youtube/v3/videos", kAnswer);
  f.ask();
  ASSERT_EQ(f.http.requests().size(), 1u);
  const auto& sent = f.http.requests()[0];
  EXPECT_EQ(sent.method, engine::HttpMethod::Get);
  EXPECT_EQ(sent.url,
            "http://yt/youtube/v3/videos?part=contentDetails,statistics,snippet&key=k"
            "&id=abc123DEF45");
  EXPECT_EQ(sent.timeoutMs, 20000);
  // The body limit is read from the request builder rather than from the recorded request.
  EXPECT_EQ(youtubeVideosRequest(f.config, "abc123DEF45").maxBodyBytes, kMaxAnswerBytes);

  ASSERT_TRUE(f.got && *f.got);
  ASSERT_EQ((*f.got)->items.size(), 1u);
  const YoutubeVideo& v = (*f.got)->items[0];
  EXPECT_EQ(v.id, "abc123DEF45");
  EXPECT_EQ(v.duration, "PT1H2M3S");
  EXPECT_EQ(v.title, "香菇素肉燥");
  EXPECT_EQ(v.publishedAt, "2012-06-20T22:45:24.000Z");
  EXPECT_EQ(v.description, "第一行\n第二行");
  EXPECT_EQ(v.viewCount, "1234567");
}

TEST(YoutubeApi, TheIdIsEncodedAsAQueryValue) {
  YoutubeFixture f;
  f.http.succeed("youtube/v3/videos", R"({"items":[]})");
  // Left unencoded, this id would end at the & and add a second key parameter.
  f.ask("a&key=x");
  EXPECT_EQ(f.http.requests()[0].url.substr(f.http.requests()[0].url.find("&id=")),
            "&id=a%26key%3Dx");
}

// An item that is no object is dropped, while an object with missing or misshapen parts is kept
// with empty fields: three entries give two videos.
TEST(YoutubeApi, ReadsMissingPartsAsEmptyAndNumbersAsTheirText) {
  const auto page = parseYoutubeVideos(
      R"({"items":[{"id":"x","statistics":{"viewCount":999}},"junk",{"snippet":[]}]})");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->items.size(), 2u);
  EXPECT_EQ(page->items[0].viewCount, "999");
  EXPECT_EQ(page->items[0].title, "");
  EXPECT_EQ(page->items[0].duration, "");
  EXPECT_EQ(page->items[1].publishedAt, "");
}

// An error object means Refused whatever the status, and the failure carries the HTTP status, so
// code 400 inside a 200 answer is reported as 200. Without one, a 502 page is HttpStatus, while a
// 200 body that is no video list is BadBody.
TEST(YoutubeApi, AnswersThatAreNoVideoListFailWithTheirReason) {
  const struct {
    const char* what;
    engine::HttpResponse response;
    Failure expected;
  } cases[] = {
      {"no connection",
       {.isError = true, .errorMessage = "timed out"},
       {Kind::Network, 0, "timed out"}},
      {"the API's error object",
       {.status = 403,
        .body =
            R"({"error":{"code":403,"message":"The request cannot be completed because you have exceeded your quota.","errors":[]}})"},
       {Kind::Refused, 403,
        "The request cannot be completed because you have exceeded your quota."}},
      {"an error object with 200",
       {.status = 200, .body = R"({"error":{"code":400}})"},
       {Kind::Refused, 200, ""}},
      {"no items",
       {.status = 200, .body = R"({"kind":"youtube#videoListResponse"})"},
       {Kind::BadBody, 200, ""}},
      {"items not a list", {.status = 200, .body = R"({"items":{}})"}, {Kind::BadBody, 200, ""}},
      {"not JSON",
       {.status = 200, .body = "<html>Service Unavailable</html>"},
       {Kind::BadBody, 200, ""}},
      {"a gateway page", {.status = 502, .body = "Bad Gateway"}, {Kind::HttpStatus, 502, ""}},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps got and the scripted answers from carrying over.
    YoutubeFixture f;
    f.http.answer("youtube/v3/videos", c.response);
    f.ask();
    ASSERT_TRUE(f.got) << c.what;
    ASSERT_FALSE(*f.got) << c.what;
    EXPECT_EQ(f.got->error(), c.expected) << c.what;
  }
}

// An unknown id is a success with no videos; only a missing or misshapen items field is a failure.
TEST(YoutubeApi, AnEmptyItemsListIsAnAnswer) {
  YoutubeFixture f;
  f.http.succeed("youtube/v3/videos", R"({"items":[],"pageInfo":{"totalResults":0}})");
  f.ask("gone");
  ASSERT_TRUE(f.got && *f.got);
  EXPECT_TRUE((*f.got)->items.empty());
}

// There are two ways to silence a request: cancelling it by id, or ending the Lifetime whose token
// it was given. Both happen before the clock moves, so both answers are still pending, and
// settle() then passes their 50 ms.
TEST(YoutubeApi, ACancelledRequestAndOneWhoseOwnerWentAnswerNothing) {
  YoutubeFixture f;
  f.http.succeed("youtube/v3/videos", kAnswer, {.delayMs = 50});
  f.http.succeed("youtube/v3/videos", kAnswer, {.delayMs = 50});
  int answers = 0;
  const auto id = f.youtube.videos("a", {}, [&](Result<YoutubeVideos>) { ++answers; });
  auto owner = std::make_unique<engine::Lifetime>();
  f.youtube.videos("b", owner->token(), [&](Result<YoutubeVideos>) { ++answers; });
  EXPECT_TRUE(f.youtube.cancel(id));
  owner.reset();
  f.settle();
  EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace qinghe::services
