// A page token of the store lists is honoured only by the list and the filters it was issued
// for; each refusal says which check refused it.
#include <gtest/gtest.h>

#include <string>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// The test takes one genuine token from each list, then replays them with a single thing wrong at
// a time. All refusals share status 400, so the reason in `msg` is what tells the checks apart.
TEST(PageTokenBinding, ATokenOfAnotherListOrOtherFiltersIsRefusedWithItsReason) {
  TestServer server;
  const json origin = {{"lat2", "22.666634"}, {"lon2", "120.304028"}};
  json nearby = {{"name", "高雄市"}, {"typename", ""}};
  nearby.update(origin);
  json search = {{"name", "素食"}};
  search.update(origin);
  const json area = {{"name", "高雄市"}, {"kind", "1"}, {"type", ""}};
  // Asks for a first page and returns its token. A missing field gives "" here, so the asserts
  // below catch a list that fits on one page and would leave nothing to test.
  auto tokenOf = [&](const std::string& path, const json& body) {
    const Reply r = server.post(path + "?User=d", body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("nextPageToken", "");
  };
  const std::string nearbyPath = "/v1/meal/test/countyallDistance";
  const std::string searchPath = "/v1/meal/test/storesall/";
  const std::string areaPath = "/v1/meal/test/countyall/";
  const std::string nearbyToken = tokenOf(nearbyPath, nearby);
  const std::string searchToken = tokenOf(searchPath, search);
  const std::string areaToken = tokenOf(areaPath, area);
  ASSERT_FALSE(nearbyToken.empty());
  ASSERT_FALSE(searchToken.empty());
  ASSERT_FALSE(areaToken.empty());
  std::string tampered = nearbyToken;
  // Picks a letter that differs from the present one: 'A' becomes 'B', and everything else becomes
  // 'A'. The length stays the same.
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
  json otherTypes = nearby;
  otherTypes["typename"] = "全素";
  json otherText = search;
  otherText["name"] = "菩提";

  // In the "another list" rows the body is the one its path was first asked with, so only the
  // token is out of place. In the "filters" rows path and token belong together and only the body
  // has changed.
  const struct {
    const char* what;
    std::string path;
    json body;
    std::string token;
    const char* reason;
  } cases[] = {
      {"a changed token", nearbyPath, nearby, tampered, "not a token issued by this server"},
      {"search's token on nearby", nearbyPath, nearby, searchToken, "belongs to another list"},
      {"nearby's token on search", searchPath, search, nearbyToken, "belongs to another list"},
      {"area's token on nearby", nearbyPath, nearby, areaToken, "belongs to another list"},
      {"nearby's token on area", areaPath, area, nearbyToken, "belongs to another list"},
      {"other types on nearby", nearbyPath, otherTypes, nearbyToken, "filters differ"},
      {"another text on search", searchPath, otherText, searchToken, "filters differ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The token travels in the query string, so it is encoded first; otherwise characters with a
    // meaning in a URL could alter it before the check.
    const Reply r = server.post(c.path + "?User=d&pageToken=" + urlencode(c.token), c.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.json().value("msg", "").find(c.reason), std::string::npos) << r.body;
  }
  // Each token still pages its own list.
  EXPECT_EQ(server.post(nearbyPath + "?User=d&pageToken=" + urlencode(nearbyToken), nearby).status,
            200);
  EXPECT_EQ(server.post(searchPath + "?User=d&pageToken=" + urlencode(searchToken), search).status,
            200);
}

}  // namespace
}  // namespace qinghe::server::test
