/*
 * Checks the video list and thumbnail answers of handleDevService against the demo data, again
 * without a server. getJson() checks status and content type and hands back the parsed body, while
 * the thumbnail test reads the raw response because its body is a picture. Expected values come
 * from makeDemoData() or from fixed demo ids, so those ids must stay in the demo data.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/demo/demo_data.h"
#include "server/devservices/dev_services.h"

namespace qinghe::server::devservices {
namespace {

using nlohmann::json;

// Asks for all three parts but has no id, so that each test appends its own "&id=".
constexpr std::string_view kVideos =
    "/youtube/v3/videos?part=contentDetails,statistics,snippet&key=DEMOKEY";

json getJson(std::string_view target, int expectedStatus) {
  const auto response = handleDevService("GET", target);
  EXPECT_TRUE(response.has_value()) << target;
  if (!response) return {};
  EXPECT_EQ(response->status, expectedStatus) << target;
  EXPECT_TRUE(response->contentType.starts_with("application/json"));
  return json::parse(response->body, nullptr, false);
}

TEST(YouTubeStandIn, AnswersDemoVideosInTheApiLayout) {
  const demo::DemoData data = demo::makeDemoData();
  const demo::Video& first = data.videos.front();
  const demo::Video& last = data.videos.back();
  // Three ids are asked for and two items come back: the unknown one is dropped without an error,
  // and the others keep the order of the request.
  const json body =
      getJson(std::string(kVideos) + "&id=" + first.id + "," + last.id + ",unknownVid0", 200);
  ASSERT_EQ(body["items"].size(), 2u);
  const json& item = body["items"][0];
  EXPECT_EQ(item["id"], first.id);
  EXPECT_EQ(item["snippet"]["title"], first.title);
  EXPECT_EQ(item["snippet"]["description"], first.description);
  EXPECT_EQ(item["snippet"]["publishedAt"], first.publishedAt);
  EXPECT_EQ(item["contentDetails"]["duration"], first.duration);
  // The count is a JSON string, not a number, so it is compared with std::to_string.
  ASSERT_TRUE(item["statistics"]["viewCount"].is_string());
  EXPECT_EQ(item["statistics"]["viewCount"], std::to_string(first.viewCount));
  EXPECT_EQ(body["items"][1]["id"], last.id);
}

TEST(YouTubeStandIn, UnknownIdsGiveNoItemsAndPartsLimitTheAnswer) {
  EXPECT_TRUE(getJson(std::string(kVideos) + "&id=notAVideo00", 200)["items"].empty());
  // An id that is present but empty gives 200 and no items; leaving id out altogether is a 400, as
  // the next test shows.
  EXPECT_TRUE(getJson(std::string(kVideos) + "&id=", 200)["items"].empty());
  const json snippetOnly = getJson("/youtube/v3/videos?part=snippet&id=demoVid0001", 200);
  ASSERT_EQ(snippetOnly["items"].size(), 1u);
  EXPECT_TRUE(snippetOnly["items"][0].contains("snippet"));
  EXPECT_FALSE(snippetOnly["items"][0].contains("statistics"));
}

TEST(YouTubeStandIn, BadRequestsGetTheApiErrorLayout) {
  for (const char* target :
       {"/youtube/v3/videos", "/youtube/v3/videos?id=demoVid0001",
        "/youtube/v3/videos?part=snippet", "/youtube/v3/videos?part=snippet&id=%G1",
        "/youtube/v3/videos?part=%&id=demoVid0001"}) {
    const json body = getJson(target, 400);
    EXPECT_EQ(body["error"]["code"], 400) << target;
    EXPECT_TRUE(body["error"]["message"].is_string()) << target;
  }
}

TEST(ThumbnailStandIn, DemoVideosHaveAJpegOthersAreMissing) {
  const auto picture = handleDevService("GET", "/vi/demoVid0001/mqdefault.jpg");
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->contentType, "image/jpeg");
  ASSERT_GT(picture->body.size(), 200u);
  EXPECT_EQ(static_cast<unsigned char>(picture->body[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(picture->body[1]), 0xD8);
  // The frame header holds height 180 and width 320.
  const std::string sof("\xFF\xC0", 2);
  const std::size_t at = picture->body.find(sof);
  ASSERT_NE(at, std::string::npos);
  // Offsets count from the marker: two bytes of marker, two of length, one of precision, then
  // height and width with the high byte first. A width of 320 is stored as 1 and 64, since 1 * 256
  // + 64 = 320.
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(picture->body[at + i]);
  };
  EXPECT_EQ(byte(5) * 256 + byte(6), 180);
  EXPECT_EQ(byte(7) * 256 + byte(8), 320);
  // A second request gives the same bytes.
  EXPECT_EQ(handleDevService("GET", "/vi/demoVid0001/mqdefault.jpg")->body, picture->body);

  // Paths below /vi/ are answered with 404 rather than left alone, also for an empty id, for ".."
  // and for another picture name of a known video.
  for (const char* target : {"/vi/unknownVid0/mqdefault.jpg", "/vi//mqdefault.jpg",
                             "/vi/demoVid0001/hqdefault.jpg", "/vi/../mqdefault.jpg"}) {
    const auto missing = handleDevService("GET", target);
    ASSERT_TRUE(missing.has_value()) << target;
    EXPECT_EQ(missing->status, 404) << target;
  }
}

}  // namespace
}  // namespace qinghe::server::devservices
