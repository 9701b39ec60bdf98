/*
 * Walks through the app's endpoints over HTTP and compares the answers with the known seed data:
 * lists, search, detail, counts, activities, videos and store proposals. Writes go in through the
 * public posts or the console storage, and later reads must reflect them. The proposal tests come
 * last; those that expect refusals also check the proposal count or list, so that a refused
 * proposal is known to leave nothing behind. Expected totals such as 25 and 28 come from the seed
 * and change with it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// GoogleTest builds a new fixture for every test, so each has its own server and no ratings,
// favourites or proposals carry over from another. The user string already holds the "?", so it
// goes straight after a path that has no query.
class Endpoints : public ::testing::Test {
 protected:
  TestServer server;
  const std::string user = "?User=device-1";
  // The default position lies 0.001 degrees of latitude south of k01, about 111 m, which makes k01
  // the nearest store. Coordinates are sent as strings.
  json nearbyBody(const std::string& name = "高雄市", const std::string& types = "") {
    return {{"name", name}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", types}};
  }
};

TEST_F(Endpoints, VersionIsABareNumberAndLoginAcceptsTheDevice) {
  auto v = server.get("/v1/version");
  EXPECT_EQ(v.status, 200);
  // The body is the bare text of the version, not a JSON object with an error field.
  EXPECT_EQ(v.body, "1");
  server.storage().console().setAndroidVersion("42", testOperator());
  // A version set in the console shows in the next answer, without a restart.
  EXPECT_EQ(server.get("/v1/version").body, "42");
  auto login = server.post("/v1/user/loginuser", {{"device", "device-1"}});
  EXPECT_EQ(login.status, 200);
  EXPECT_EQ(login.json()["error"], false);
}

TEST_F(Endpoints, TypesAndAreasComeInTheirOrder) {
  auto types = server.get("/v1/meal/test/typename" + user).json();
  EXPECT_EQ(types["result"][0]["typename"], json({"全素", "蛋奶素", "中式", "西式"}));
  auto city = server.get("/v1/meal/test/city" + user).json();
  ASSERT_EQ(city["result"].size(), 2u);
  EXPECT_EQ(city["result"][0]["county"], "台北市");
  EXPECT_EQ(city["result"][1]["area"], json({"左營區", "鼓山區"}));
}

TEST_F(Endpoints, NearbyListsTheCountyNearestFirstWithDistancesAndSum) {
  auto r = server.post("/v1/meal/test/countyallDistance" + user, nearbyBody()).json();
  // The sum counts all matching stores, while the result holds only the first ten of them.
  EXPECT_EQ(r["sum"], 25);
  ASSERT_EQ(r["result"].size(), 10u);
  EXPECT_EQ(r["result"][0]["_key"], "k01");
  EXPECT_NEAR(r["result"][0]["distance"].get<double>(), 111, 1);
  EXPECT_EQ(r["result"][0]["q"], "22.667634+120.304028");
  for (std::size_t i = 1; i < 10; ++i) {
    // Equal distances are allowed, so the comparison is not strict.
    EXPECT_LE(r["result"][i - 1]["distance"].get<int>(), r["result"][i]["distance"].get<int>());
  }
  // A name that is not a county lists every store.
  EXPECT_EQ(server.post("/v1/meal/test/countyallDistance" + user, nearbyBody("某處")).json()["sum"],
            28);
}

// An empty filter and 所有分類 both mean no filter, even when 所有分類 stands beside another type. 全素
// alone gives 13 and 全素,蛋奶素 gives 25, so a store needs only one of the listed types; requiring
// both could give no more than 13.
TEST_F(Endpoints, NearbyFiltersByAnyOfTheTypes) {
  struct Case {
    std::string types;
    int sum;
  } cases[] = {{"", 25},    {"所有分類", 25},     {"全素", 13}, {"全素,蛋奶素", 25},
               {"西式", 8}, {"全素,所有分類", 25}};
  for (const auto& c : cases) {
    auto r =
        server.post("/v1/meal/test/countyallDistance" + user, nearbyBody("高雄市", c.types)).json();
    EXPECT_EQ(r["sum"], c.sum) << c.types;
  }
}

TEST_F(Endpoints, NearbyByRatingPutsRatedStoresFirst) {
  // Two devices rate k20 so that its count of 2 can be told from its score of 5.
  for (const char* device : {"a", "b"}) {
    server.post(std::string("/v1/score/test/score?User=") + device, {{"to", "k20"}, {"star", 5}});
  }
  server.post("/v1/score/test/score?User=a", {{"to", "k10"}, {"star", 3}});
  auto body = nearbyBody();
  // Sort "2" asks for the order by rating; without the field the list is ordered by distance.
  body["sort"] = "2";
  auto r = server.post("/v1/meal/test/countyallDistance" + user, body).json();
  EXPECT_EQ(r["result"][0]["_key"], "k20");
  EXPECT_EQ(r["result"][0]["score"], 5);
  EXPECT_EQ(r["result"][0]["scoresum"], 2);
  EXPECT_EQ(r["result"][1]["_key"], "k10");
  // Unrated stores follow the rated ones, and k01 leads them as the nearest.
  EXPECT_EQ(r["result"][2]["_key"], "k01");
}

// Kind "1" takes a county name and kind "2" a county and a town joined by a comma. The type filter
// narrows the town's five stores to three.
TEST_F(Endpoints, AreaListsACountyOrATownByName) {
  auto county = server.post("/v1/meal/test/countyall/" + user,
                            {{"name", "台北市"}, {"kind", "1"}, {"type", ""}});
  ASSERT_EQ(county.status, 200);
  auto c = county.json();
  ASSERT_EQ(c["result"].size(), 3u);
  EXPECT_EQ(c["result"][0]["name"], "台北測試1");
  auto town = server.post("/v1/meal/test/countyall/" + user,
                          {{"name", "高雄市,鼓山區"}, {"kind", "2"}, {"type", ""}});
  EXPECT_EQ(town.json()["sum"], 5);
  auto typed = server.post("/v1/meal/test/countyall/" + user,
                           {{"name", "高雄市,鼓山區"}, {"kind", "2"}, {"type", "全素"}});
  EXPECT_EQ(typed.json()["sum"], 3);  // k21, k23, k25
}

// Geocoders and users write 臺 as often as 台: a county or town in another spelling still
// names the stored one, for the nearby list and for the area list.
TEST_F(Endpoints, CountyAndTownNamesMatchAcrossVariantSpellings) {
  const std::string nearby = "/v1/meal/test/countyallDistance" + user;
  // A name that matches no county would list all 28 stores here, so a sum of 3 shows that the
  // variant spelling was recognised.
  EXPECT_EQ(server.post(nearby, nearbyBody("臺北市")).json()["sum"], 3);
  EXPECT_EQ(server.post(nearby, nearbyBody("台北市")).json()["sum"], 3);
  const std::string area = "/v1/meal/test/countyall/" + user;
  // In the area list an unmatched name gives 0 instead, so 3 again proves the match.
  EXPECT_EQ(server.post(area, {{"name", "臺北市"}, {"kind", "1"}, {"type", ""}}).json()["sum"], 3);
  EXPECT_EQ(
      server.post(area, {{"name", "臺北市,中正區"}, {"kind", "2"}, {"type", ""}}).json()["sum"], 3);
  // A name that is no county still lists nothing in the area list.
  EXPECT_EQ(server.post(area, {{"name", "北市"}, {"kind", "1"}, {"type", ""}}).json()["sum"], 0);
}

// All five texts must find the same single store: 台 for 臺, full-width for half-width letters,
// upper for lower case, a part of the text, and a mix of variant and case.
TEST_F(Endpoints, SearchFoldsVariantsWidthAndCaseAndMatchesAnywhere) {
  struct Case {
    std::string text;
    std::string key;
  } cases[] = {
      {"台灣", "k05"}, {"abc", "k05"}, {"ＡＢＣ", "k05"}, {"蔬食館", "k05"}, {"臺灣aBc", "k05"}};
  for (const auto& c : cases) {
    auto r = server.post("/v1/meal/test/storesall/" + user,
                         {{"name", c.text}, {"lat2", "22.6"}, {"lon2", "120.3"}});
    auto j = r.json();
    ASSERT_EQ(j["result"].size(), 1u) << c.text;
    EXPECT_EQ(j["result"][0]["_key"], c.key) << c.text;
  }
  // A text shared by many stores shows the order: results are sorted by distance from the position
  // in the body, and the sum again counts more than the page holds.
  auto many = server
                  .post("/v1/meal/test/storesall/" + user,
                        {{"name", "號店"}, {"lat2", "22.69"}, {"lon2", "120.304028"}})
                  .json();
  EXPECT_EQ(many["sum"], 24);
  EXPECT_EQ(many["result"][0]["_key"], "k23");  // nearest to 22.69
}

// The detail gives the asking device's own rating and favourite mark, while report counts are
// shared by all devices. The nearby list gives the average rating instead, so the same store has
// score 4 in one and 3 in the other.
TEST_F(Endpoints, DetailCarriesTheDevicesOwnRatingFavouriteAndReportCounts) {
  server.post("/v1/score/test/score?User=device-1", {{"to", "k01"}, {"star", 4}});
  server.post("/v1/score/test/score?User=other", {{"to", "k01"}, {"star", 1}});
  server.post("/v1/favorites/test/favorites?User=device-1", {{"type", "meal"}, {"to", "k01"}});
  server.post("/v1/closed/test/closed?User=device-1",
              {{"to", "k01"}, {"types", 2}, {"remark", ""}});
  server.post("/v1/closed/test/closed?User=other", {{"to", "k01"}, {"types", 2}, {"remark", ""}});
  server.post("/v1/closed/test/closed?User=other",
              {{"to", "k01"}, {"types", 3}, {"remark", "週一公休"}});
  auto d = server.get("/v1/meal/test/InsidePages/k01" + user).json()["result"][0];
  EXPECT_EQ(d["score"], 4);
  EXPECT_FALSE(d["check"].empty());
  // Kinds without reports are left out rather than listed with 0: there is no entry for kind 1.
  EXPECT_EQ(d["closed"], json::parse(R"([{"types":2,"number":2},{"types":3,"number":1}])"));
  EXPECT_EQ(d["mname"][0]["key"], "vid00000001");
  EXPECT_EQ(d["iscard"], "否");
  auto other = server.get("/v1/meal/test/InsidePages/k01?User=third").json()["result"][0];
  // A device that has not rated the store gets 0, not the average of the others.
  EXPECT_EQ(other["score"], 0);
  EXPECT_TRUE(other["check"].empty());
  // Index 0 is k01 because it is the nearest store to the position in the body.
  auto summary =
      server.post("/v1/meal/test/countyallDistance" + user, nearbyBody()).json()["result"][0];
  // Three reports came in, but from two devices, and closed2 counts devices.
  EXPECT_EQ(summary["closed2"], 2);
  EXPECT_EQ(summary["score"], 3);  // (4 + 1) / 2 = 2.5, rounded up
  EXPECT_EQ(summary["scoresum"], 2);
}

TEST_F(Endpoints, CountsFollowTheData) {
  server.post("/v1/favorites/test/favorites?User=device-1", {{"type", "meal"}, {"to", "k02"}});
  auto c = server.get("/v1/meal/test/syssum" + user).json();
  // Comparing the whole object also fails on an added or renamed field, not just on a wrong
  // number. The 28 stores span both counties, and famealsum is the asking device's favourite
  // count.
  EXPECT_EQ(
      c,
      json::parse(R"({"activitysum":12,"mealsum":28,"famealsum":1,"videosum":14,"addmealsum":0})"));
}

TEST_F(Endpoints, ActivitiesNewestFirstWithSumAndImages) {
  auto a = server.get("/v1/activity/test" + user).json();
  EXPECT_EQ(a["sum"], 12);
  EXPECT_EQ(a["result"][0]["name"], "測試活動12");
  EXPECT_EQ(a["result"][0]["startdate"], "2025-01-12");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the request reads it.
  std::ofstream(server.dataDir() / "images" / "act1.png", std::ios::binary) << "PNGDATA";
  auto img = server.get("/v1/image/test/act1.png" + user);
  EXPECT_EQ(img.status, 200);
  EXPECT_EQ(img.contentType, "image/png");
  EXPECT_EQ(img.body, "PNGDATA");
}

TEST_F(Endpoints, VideosByCategoryOrByFoldedText) {
  // A name that is a category lists the videos of that category; other names are searched as text.
  auto cat = server.post("/v1/video/test/SearchVideo/" + user, {{"name", "健康資訊"}}).json();
  EXPECT_EQ(cat["sum"], 7);
  EXPECT_EQ(cat["result"][0]["videoId"], "vid00000013");
  EXPECT_EQ(cat["result"][0]["tagname"].back(), "健康資訊");
  // The query mixes lower-case Latin letters with 台, and must still find the one video through
  // folding.
  auto text = server.post("/v1/video/test/SearchVideo/" + user, {{"name", "vegan 台式"}}).json();
  ASSERT_EQ(text["result"].size(), 1u);
  EXPECT_EQ(text["result"][0]["videoId"], "vid00000003");
  auto presenter = server.post("/v1/video/test/SearchVideo/" + user, {{"name", "老師1"}}).json();
  EXPECT_EQ(presenter["sum"], 6);  // 老師1, 老師10..老師14
  // The link between store and video can be read from both sides: k01's detail names vid00000001
  // under "key", and the video names k01 under "_key".
  auto linked = server.post("/v1/video/test/SearchVideo/" + user, {{"name", "測試影片1"}}).json();
  for (const auto& v : linked["result"]) {
    if (v["videoId"] == "vid00000001") {
      EXPECT_EQ(v["mname"][0]["_key"], "k01");
    }
  }
}

TEST_F(Endpoints, ProposalsAppearInTheListNewestFirstUntilReviewed) {
  // The empty url and directions are accepted. Of the two types only 全素 is known, so the unknown
  // one is dropped and the proposal still goes through.
  json body = {{"name", "新素食館"},       {"address", "高雄市左營區新路1號"},
               {"phone", "07-1234567"},    {"holiday", "週一"},
               {"banking_hours", "11-20"}, {"url", ""},
               {"owner", "false"},         {"type", "全素,不存在"},
               {"iscard", "是"},           {"area", "左營區"},
               {"county", "高雄市"},       {"directions", ""},
               {"q", "22.67+120.30"},      {"ll", "22.67+120.30"}};
  server.clock() = 1700000000;  // 2023-11-15 06:13:20 in Taiwan
  auto first = server.post("/v1/meal/test/addmeal?User=device-1", body);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["error"], false);
  body["name"] = "第二家";
  // The second proposal is a minute later, so the newest-first order rests on different times.
  server.clock() = 1700000060;
  server.post("/v1/meal/test/addmeal?User=device-1", body);
  auto list = server.get("/v1/meal/test/addmealdata" + user).json();
  ASSERT_EQ(list["result"].size(), 2u);
  EXPECT_EQ(list["result"][0]["name"], "第二家");
  EXPECT_EQ(list["result"][1]["createdat"], "2023-11-15 06:13:20");
  EXPECT_EQ(list["result"][1]["type"], json({"全素"}));
  EXPECT_EQ(server.get("/v1/meal/test/syssum" + user).json()["addmealsum"], 2);
  // Proposed stores are not listed yet but their page opens.
  const std::string key = list["result"][1]["_key"];
  EXPECT_EQ(server.get("/v1/meal/test/InsidePages/" + key + user).status, 200);
  EXPECT_EQ(server.post("/v1/meal/test/countyallDistance" + user, nearbyBody()).json()["sum"], 25);
  // Approval moves the store from one list to the other: the proposals fall from 2 to 1 and the
  // nearby sum rises from 25 to 26.
  ASSERT_EQ(server.storage().console().review(key, StoreState::Listed, testOperator("ok")), kDone);
  EXPECT_EQ(server.get("/v1/meal/test/addmealdata" + user).json()["result"].size(), 1u);
  EXPECT_EQ(server.post("/v1/meal/test/countyallDistance" + user, nearbyBody()).json()["sum"], 26);
}

TEST_F(Endpoints, ProposalsMissingAFieldAreRefusedWithAMessage) {
  json good = {{"name", "店"},     {"address", "地址"}, {"county", "高雄市"},
               {"area", "左營區"}, {"type", "全素"},    {"q", "22.6+120.3"}};
  // These six fields are the required ones; the body without phone, holiday, hours or url is
  // accepted in the tests below.
  for (const char* field : {"name", "address", "county", "area", "type", "q"}) {
    json body = good;
    body.erase(field);
    auto r = server.post("/v1/meal/test/addmeal" + user, body);
    EXPECT_EQ(r.status, 400) << field;
    EXPECT_EQ(r.json()["error"], true);
    EXPECT_NE(r.json()["msg"].get<std::string>().find(field), std::string::npos) << r.body;
  }
  // When no type in the list is known nothing is left to keep, so the proposal is refused, unlike
  // one that has at least one known type.
  json unknownType = good;
  unknownType["type"] = "不存在";
  EXPECT_EQ(server.post("/v1/meal/test/addmeal" + user, unknownType).status, 400);
  EXPECT_EQ(server.get("/v1/meal/test/syssum" + user).json()["addmealsum"], 0);
}

// A proposal naming no known area, no known type or no position is answered in the app's words.
TEST_F(Endpoints, ProposalsOfUnknownAreasTypesOrPositionsAreAnsweredExactly) {
  json good = {{"name", "店"},     {"address", "地址"}, {"county", "高雄市"},
               {"area", "左營區"}, {"type", "全素"},    {"q", "22.6+120.3"}};
  // 中正區 is a town of 台北市, so under 高雄市 it is as unknown as an invented one. Latitude 95 lies
  // beyond 90, and an empty position gets the same message as an impossible one.
  const struct {
    const char* field;
    const char* value;
    const char* msg;
  } cases[] = {
      {"county", "某縣", "查無此縣市 (field \"county\")"},
      {"area", "中正區", "查無此鄉鎮區 (field \"area\" must be a town of \"county\")"},
      {"type", "不存在, 也不存在", "請選擇至少一種餐廳類型 (field \"type\")"},
      {"q", "95+120.3", "找不到地址的位置 (field \"q\" must be latitude+longitude)"},
      {"q", "", "找不到地址的位置 (field \"q\" must be latitude+longitude)"},
  };
  for (const auto& c : cases) {
    // Starting from a fresh valid body each time leaves exactly one field wrong, so the message
    // can only be about that field.
    json body = good;
    body[c.field] = c.value;
    auto r = server.post("/v1/meal/test/addmeal" + user, body);
    EXPECT_EQ(r.status, 400) << c.field << " " << c.value;
    EXPECT_EQ(r.json()["msg"], c.msg) << r.body;
  }
  EXPECT_EQ(server.get("/v1/meal/test/syssum" + user).json()["addmealsum"], 0);
}

// Required fields of only white space, of any kind, or of other characters that show nothing
// are refused like missing ones; white space around a given one is dropped.
TEST_F(Endpoints, ProposalsWithBlankFieldsAreRefusedAndOthersTrimmed) {
  json good = {{"name", "店"},     {"address", "地址"}, {"county", "高雄市"},
               {"area", "左營區"}, {"type", "全素"},    {"q", "22.6+120.3"}};
  for (const char* field : {"name", "address", "county", "area"}) {
    for (const char* blank :
         {" ", "\t", "\r\n", "\v\f", "\u3000", "\u00a0", "\u0085", "\u1680\u2000\u200a",
          "\u2028\u2029", "\u202f\u205f", "\u200b", "\ufeff", "\u3164", "\u2800", "\u200d",
          "\x01\x1f", "\u200b\u3164 \u2800\u200d\ufeff"}) {
      json body = good;
      body[field] = blank;
      auto r = server.post("/v1/meal/test/addmeal" + user, body);
      EXPECT_EQ(r.status, 400) << field << " " << json(blank).dump();
      EXPECT_NE(r.json()["msg"].get<std::string>().find(field), std::string::npos) << r.body;
    }
  }
  EXPECT_EQ(server.get("/v1/meal/test/syssum" + user).json()["addmealsum"], 0);
  json padded = good;
  padded["name"] = "\u3000 素\u00a0食 \t";
  // A line break inside a name is refused, but here it stands at the edge, so trimming has to come
  // before the control character check and before the town is looked up.
  padded["area"] = "\n左營區\u2003";
  ASSERT_EQ(server.post("/v1/meal/test/addmeal" + user, padded).status, 200);
  auto list = server.get("/v1/meal/test/addmealdata" + user).json();
  EXPECT_EQ(list["result"][0]["name"], "素\u00a0食");
  EXPECT_EQ(list["result"][0]["area"], "左營區");
}

// A text that breaks the rule of its field is refused with the field named as the app names it:
// too long, holding a control character, or a web address that is not http: or https:.
TEST_F(Endpoints, ProposalsWithTextsBreakingTheirRulesAreRefusedNamingTheField) {
  json good = {{"name", "店"},     {"address", "地址"}, {"county", "高雄市"},
               {"area", "左營區"}, {"type", "全素"},    {"q", "22.6+120.3"}};
  // 101 characters of three bytes each, one over the limit of 100 characters.
  std::string longName;
  for (int i = 0; i < 101; ++i)
    longName += "素";
  // The text is a std::string so that a NUL can be part of it; the length 7 is 3 + 1 + 3 bytes.
  // The long texts are one character over their limits, and the scheme check must ignore case.
  const struct {
    const char* field;
    std::string text;
    const char* says;
  } cases[] = {
      {"name", longName, "longer than 100 characters"},
      {"name", std::string("素\0食", 7), "control character"},
      {"name", "素\n食", "control character"},
      {"address", "路\x7f", "control character"},
      {"phone", std::string(41, '7'), "longer than 40"},
      {"banking_hours", "11-20\x1b[2J", "control character"},
      {"holiday", std::string(201, 'x'), "longer than 200"},
      {"directions", std::string(1001, 'x'), "longer than 1000"},
      {"url", "javascript:alert(document.cookie)", "http:// or https://"},
      {"url", "JavaScript:alert(1)", "http:// or https://"},
      {"url", "data:text/html,<script>alert(1)</script>", "http:// or https://"},
      {"url", "https://x.tw/\u0085/a", "control character"},
  };
  for (const auto& c : cases) {
    json body = good;
    body[c.field] = c.text;
    auto r = server.post("/v1/meal/test/addmeal" + user, body);
    EXPECT_EQ(r.status, 400) << c.field << " " << r.body;
    const std::string msg = r.json()["msg"];
    // The quotes are part of the search, so the message has to name the field exactly as the
    // request spelled it.
    EXPECT_NE(msg.find("field \"" + std::string(c.field) + "\""), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
  }
  EXPECT_EQ(server.get("/v1/meal/test/syssum" + user).json()["addmealsum"], 0);
  json fine = good;
  // An upper-case scheme is accepted and the outer spaces are dropped, but the address keeps its
  // own case.
  fine["url"] = " HTTPS://素食.tw/店?a=1 ";
  // Directions may hold line breaks, which the name may not, and they come back unchanged.
  fine["directions"] = "出站後右轉\r\n走 100 公尺";
  ASSERT_EQ(server.post("/v1/meal/test/addmeal" + user, fine).status, 200);
  const std::string key =
      server.get("/v1/meal/test/addmealdata" + user).json()["result"][0]["_key"];
  const auto detail = server.get("/v1/meal/test/InsidePages/" + key + user).json()["result"][0];
  EXPECT_EQ(detail["url"], "HTTPS://素食.tw/店?a=1");
  EXPECT_EQ(detail["directions"], "出站後右轉\r\n走 100 公尺");
}

// A proposal must name a county of the area list and one of its towns, or it could never be
// found by area; a variant spelling is kept in the stored one.
TEST_F(Endpoints, ProposalsNameAKnownCountyAndOneOfItsTowns) {
  json good = {{"name", "店"},     {"address", "地址"}, {"county", "高雄市"},
               {"area", "左營區"}, {"type", "全素"},    {"q", "22.6+120.3"}};
  // Both names exist in the third case, yet it is refused, because the town must belong to the
  // county given with it.
  const struct {
    const char* county;
    const char* town;
    int status;
    const char* field;
  } cases[] = {
      {"不存在縣", "左營區", 400, "county"},
      {"高雄市", "中正區", 400, "area"},
      {"台北市", "左營區", 400, "area"},
      {"臺北市", "中正區", 200, ""},
  };
  for (const auto& c : cases) {
    json body = good;
    body["county"] = c.county;
    body["area"] = c.town;
    auto r = server.post("/v1/meal/test/addmeal" + user, body);
    EXPECT_EQ(r.status, c.status) << c.county << c.town << r.body;
    if (c.status == 400) {
      EXPECT_EQ(r.json()["error"], true);
      EXPECT_NE(r.json()["msg"].get<std::string>().find(c.field), std::string::npos) << r.body;
    }
  }
  auto list = server.get("/v1/meal/test/addmealdata" + user).json();
  // Only the last case was accepted, and it is stored as 台北市 although it was sent as 臺北市.
  ASSERT_EQ(list["result"].size(), 1u);
  EXPECT_EQ(list["result"][0]["county"], "台北市");
  EXPECT_EQ(list["result"][0]["area"], "中正區");
}

}  // namespace
}  // namespace qinghe::server::test
