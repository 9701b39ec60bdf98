/*
 * Walks the paged lists of a running test server over HTTP and checks that the pages join without
 * gaps or repeats. Each reply carries a nextPageToken, which goes back as the pageToken of the
 * next request, and an empty one marks the last page. The token holds the place and the sort
 * order, so later pages do not depend on counting rows, and it is good only for the list and
 * filter it was made for.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// Follows nextPageToken (percent-encoded as the app does) until the last page.
std::vector<json> allPages(TestServer& server, const std::string& path, const json& body, bool post,
                           const std::string& user = "device-1") {
  std::vector<json> pages;
  std::string token;
  // The limit of 20 requests ends the walk even if the server kept returning tokens. The first
  // request carries no pageToken at all.
  for (int i = 0; i < 20; ++i) {
    std::string target = path + "?User=" + user;
    if (!token.empty()) target += "&pageToken=" + urlencode(token);
    auto reply = post ? server.post(target, body) : server.get(target);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(reply.status, 200) << reply.body;
    pages.push_back(reply.json());
    token = pages.back().value("nextPageToken", "");
    if (token.empty()) break;
  }
  return pages;
}

TEST(Paging, NearbyWalksThreePagesWithoutRepeatsInDistanceOrder) {
  TestServer server;
  json body = {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", ""}};
  auto pages = allPages(server, "/v1/meal/test/countyallDistance", body, true);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0]["result"].size(), 10u);
  EXPECT_EQ(pages[1]["result"].size(), 10u);
  EXPECT_EQ(pages[2]["result"].size(), 5u);
  EXPECT_EQ(pages[2]["nextPageToken"], "");
  std::set<std::string> keys;
  // Starts below zero so that a first store at distance 0 passes; equal distances are allowed
  // after that.
  int last = -1;
  for (const auto& page : pages) {
    EXPECT_EQ(page["sum"], 25);
    for (const auto& r : page["result"]) {
      keys.insert(r["_key"].get<std::string>());
      EXPECT_GE(r["distance"].get<int>(), last);
      last = r["distance"].get<int>();
    }
  }
  // The pages hold 10 + 10 + 5 = 25 rows, so 25 different keys mean that no store came twice.
  EXPECT_EQ(keys.size(), 25u);
  // The tokens use the standard base64 alphabet and padding.
  const std::string token = pages[0]["nextPageToken"];
  // One of these characters must occur, which is why the token has to be percent-encoded in a
  // query: a bare plus sign would commonly be read as a space.
  EXPECT_NE(token.find_first_of("+/="), std::string::npos) << token;
}

TEST(Paging, TheSortChosenOnTheFirstPageHoldsForLaterPagesSentWithoutIt) {
  TestServer server;
  server.post("/v1/score/test/score?User=a", {{"to", "k25"}, {"star", 5}});
  server.post("/v1/score/test/score?User=a", {{"to", "k24"}, {"star", 4}});
  json first = {{"name", "高雄市"},
                {"lat2", "22.666634"},
                {"lon2", "120.304028"},
                {"typename", ""},
                {"sort", "2"}};
  auto reply = server.post("/v1/meal/test/countyallDistance?User=d", first).json();
  EXPECT_EQ(reply["result"][0]["_key"], "k25");
  json later = first;
  // Without "sort" in the body, only the token can tell the server to go on in rating order. In
  // distance order the second page would start at k11, as in the next test.
  later.erase("sort");
  auto second = server
                    .post("/v1/meal/test/countyallDistance?User=d&pageToken=" +
                              urlencode(reply["nextPageToken"].get<std::string>()),
                          later)
                    .json();
  ASSERT_EQ(second["result"].size(), 10u);
  // Rating order: after k25, k24 come k01.. by distance; the second page starts at k09.
  EXPECT_EQ(second["result"][0]["_key"], "k09");
}

TEST(Paging, AStoreAddedBeforeTheCursorDoesNotShiftLaterPages) {
  TestServer server;
  json body = {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", ""}};
  auto first = server.post("/v1/meal/test/countyallDistance?User=d", body).json();
  // A new store nearer than the cursor appears; later pages continue after the cursor.
  Store nearer;
  nearer.key = "k00";
  nearer.name = "新店";
  nearer.county = "高雄市";
  nearer.lat = kOriginLat;
  nearer.lon = kOriginLon;
  // The list is now k00, k01, k02 and so on. Skipping ten rows would start the second page with
  // k10 again, which the first page already showed; going on after the cursor gives k11.
  server.storage().console().importStores({nearer}, testOperator());
  auto second = server
                    .post("/v1/meal/test/countyallDistance?User=d&pageToken=" +
                              urlencode(first["nextPageToken"].get<std::string>()),
                          body)
                    .json();
  EXPECT_EQ(second["result"][0]["_key"], "k11");
}

TEST(Paging, OtherListsPageToo) {
  TestServer server;
  auto activities = allPages(server, "/v1/activity/test", {}, false);
  ASSERT_EQ(activities.size(), 2u);
  EXPECT_EQ(activities[1]["result"].size(), 2u);
  EXPECT_EQ(activities[1]["result"][1]["name"], "測試活動1");

  auto videos = allPages(server, "/v1/video/test/SearchVideo/", {{"name", "素食"}}, true);
  ASSERT_EQ(videos.size(), 2u);
  EXPECT_EQ(videos[1]["result"].size(), 4u);

  for (int i = 1; i <= 12; ++i) {
    // Each favourite gets its own second, so that "newest first" has only one possible order.
    server.clock() = 1700000000 + i;
    char key[8];
    std::snprintf(key, sizeof key, "k%02d", i);
    server.post("/v1/favorites/test/favorites?User=fan", {{"type", "meal"}, {"to", key}});
  }
  auto favourites = allPages(server, "/v1/favorites/test/favorites/meal", {}, false, "fan");
  ASSERT_EQ(favourites.size(), 2u);
  // Twelve favourites make pages of 10 and 2: k12 down to k03, then k02 and k01.
  EXPECT_EQ(favourites[0]["result"][0]["_key"], "k12");  // newest favourite first
  EXPECT_EQ(favourites[1]["result"][1]["_key"], "k01");

  auto area = allPages(server, "/v1/meal/test/countyall/",
                       {{"name", "高雄市"}, {"kind", "1"}, {"type", ""}}, true);
  ASSERT_EQ(area.size(), 3u);
  std::set<std::string> keys;
  for (const auto& p : area) {
    for (const auto& r : p["result"])
      keys.insert(r["_key"].get<std::string>());
  }
  EXPECT_EQ(keys.size(), 25u);
}

TEST(Paging, TamperedForeignOrRefilteredTokensGet400WithAMessage) {
  TestServer server;
  json body = {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", ""}};
  auto first = server.post("/v1/meal/test/countyallDistance?User=d", body).json();
  std::string token = first["nextPageToken"];
  std::string tampered = token;
  // Swaps in a character that surely differs but is still base64, so the token is refused for its
  // content and not for its alphabet.
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
  auto activity = server.get("/v1/activity/test?User=d").json();
  json otherFilter = body;
  otherFilter["typename"] = "全素";
  // In order: not base64, a changed character, too short to hold the 16 signature bytes, a genuine
  // token of the activity list, and a genuine token of this list sent with another typename.
  struct Case {
    std::string token;
    json body;
  } cases[] = {{"not base64!", body},
               {tampered, body},
               {"AAAA", body},
               {activity["nextPageToken"], body},
               {token, otherFilter}};
  for (const auto& c : cases) {
    auto r = server.post("/v1/meal/test/countyallDistance?User=d&pageToken=" + urlencode(c.token),
                         c.body);
    EXPECT_EQ(r.status, 400) << c.token;
    EXPECT_EQ(r.json()["error"], true);
    EXPECT_NE(r.json()["msg"].get<std::string>().find("pageToken"), std::string::npos);
  }
}

}  // namespace
}  // namespace qinghe::server::test
