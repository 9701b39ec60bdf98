#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/storage/open/sql_open.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// A handler over the small seed in a temporary database, without the HTTP server.
struct ApiSecurity : ::testing::Test {
  ApiSecurity() {
    database = openDatabase(url);
    storage = database->connect();
    storage->maintenance().seed(smallSeed());
    context.tokens = PageTokenSigner("security-test-secret");
    context.imagesDir = dir.path() / "images";
    context.now = [] { return std::int64_t{1700000000}; };
  }
  Response get(const std::string& target) {
    return handleRequest(makeRequest("GET", target), *storage, context);
  }
  Response post(const std::string& target, const json& body) {
    return handleRequest(makeRequest("POST", target, body.dump()), *storage, context);
  }
  TempDir dir;
  std::string url = testDatabaseUrl(dir.path(), "s.db");
  std::unique_ptr<Database> database;
  std::unique_ptr<Storage> storage;
  ApiContext context;
};

// A proposal takes only the fields a proposer may set: its state, key, proposer, creation
// time and ratings come from the server, whatever the body says.
TEST_F(ApiSecurity, AProposalCannotSetTheFieldsTheServerOwns) {
  const json body = {{"name", "自己上架"},
                     {"address", "地址"},
                     {"county", "高雄市"},
                     {"area", "左營區"},
                     {"type", "全素"},
                     {"q", "22.6+120.3"},
                     {"state", "listed"},
                     {"_key", "k01"},
                     {"key", "mine"},
                     {"createdby", ""},
                     {"created_by", "operator"},
                     {"createdat", "2000-01-01 00:00:00"},
                     {"score", 5},
                     {"scoresum", 100},
                     {"closed2", 0},
                     {"review_note", "approved"}};
  const Response r = post("/v1/meal/test/addmeal?User=proposer", body);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string key = json::parse(r.body)["_key"];
  EXPECT_NE(key, "k01");
  EXPECT_NE(key, "mine");
  const auto stored = storage->console().store(key);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->state, StoreState::Proposed);
  EXPECT_EQ(stored->createdBy, "proposer");
  EXPECT_EQ(stored->createdAt, 1700000000);
  EXPECT_EQ(stored->reviewNote, "");
  EXPECT_EQ(storage->console().store("k01")->name, "測試素食1號店");
  const json detail = json::parse(get("/v1/meal/test/InsidePages/" + key + "?User=x").body);
  EXPECT_EQ(detail["result"][0]["scoresum"], 0);
  EXPECT_EQ(json::parse(get("/v1/meal/test/syssum?User=x").body)["mealsum"], 28);
}

// Records are built field by field: the operator's review note, the storage's own ids and the
// proposer's device id never reach a device.
TEST_F(ApiSecurity, RecordsCarryOnlyTheirDocumentedFields) {
  const std::string key =
      json::parse(post("/v1/meal/test/addmeal?User=proposer-device-9", {{"name", "店"},
                                                                        {"address", "地址"},
                                                                        {"county", "高雄市"},
                                                                        {"area", "左營區"},
                                                                        {"type", "全素"},
                                                                        {"q", "22.6+120.3"}})
                      .body)["_key"];
  ASSERT_EQ(storage->console().review(key, StoreState::Listed, testOperator("operator-only note")),
            kDone);
  const Response detail = get("/v1/meal/test/InsidePages/" + key + "?User=x");
  const std::set<std::string> detailFields = {
      "_key", "name", "type", "phone", "address", "county", "area", "distance", "closed2", "score",
      "scoresum", "q", "item", "mname", "createdby", "createdat", "banking_hours", "holiday", "url",
      "directions", "iscard", "check", "checked_at", "closed", "state",
      // Computed at request time; the store's empty hours leave its next change unknown, and no
      // operator has checked it through the console.
      "open_now"};
  std::set<std::string> got;
  const json record = json::parse(detail.body)["result"][0];
  for (const auto& [field, value] : record.items())
    got.insert(field);
  EXPECT_EQ(got, detailFields);
  for (const Response& r : {detail, get("/v1/meal/test/addmealdata?User=x"),
                            post("/v1/meal/test/storesall/?User=x",
                                 {{"name", "店"}, {"lat2", "22.6"}, {"lon2", "120.3"}})}) {
    EXPECT_EQ(r.body.find("operator-only note"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("proposer-device-9"), std::string::npos) << r.body;
  }
}

// A device reaches only its own favourites: the list is the one of the device it names, and a
// page token of one device's list is refused from another.
TEST_F(ApiSecurity, AFavouritesPageTokenIsBoundToItsDevice) {
  for (int i = 1; i <= 12; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "k%02d", i);
    ASSERT_EQ(
        post("/v1/favorites/test/favorites?User=owner", {{"type", "meal"}, {"to", key}}).status,
        200);
  }
  const json first = json::parse(get("/v1/favorites/test/favorites/meal?User=owner").body);
  const std::string token = first["nextPageToken"];
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(json::parse(get("/v1/favorites/test/favorites/meal?User=other").body)["sum"], 0);
  const Response stolen =
      get("/v1/favorites/test/favorites/meal?User=other&pageToken=" + urlencode(token));
  EXPECT_EQ(stolen.status, 400);
  EXPECT_EQ(stolen.body.find("k0"), std::string::npos) << stolen.body;
  EXPECT_EQ(
      get("/v1/favorites/test/favorites/meal?User=owner&pageToken=" + urlencode(token)).status,
      200);
}

// Operator functions have no HTTP route: listing a store, the version setting and the operator's
// lists are answered as unknown paths or wrong methods.
TEST_F(ApiSecurity, OperatorFunctionsAreNotOnTheApi) {
  for (const char* path : {"/v1/admin/approve", "/v1/meal/test/approve", "/v1/admin/reports",
                           "/v1/admin/export", "/v1/setting/android_version"}) {
    EXPECT_EQ(post(std::string(path) + "?User=d", {{"key", "k01"}}).status, 404) << path;
  }
  EXPECT_EQ(post("/v1/version?User=d", {{"version", 99}}).status, 405);
  EXPECT_EQ(get("/v1/version").body, "1");
}

// The local stand-ins of the outside services are answered only when the server was started
// with them; otherwise their paths are unknown.
TEST_F(ApiSecurity, TheStandInsAreOffUnlessAskedFor) {
  for (const char* target :
       {"/maps/api/geocode/json?latlng=22.6,120.3",
        "/youtube/v3/videos?part=snippet&id=demoVid0001", "/vi/demoVid0001/mqdefault.jpg"}) {
    const Response r = get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(json::parse(r.body)["error"], true) << target;
  }
  context.devServices = true;
  EXPECT_EQ(get("/maps/api/geocode/json?latlng=22.6,120.3").status, 200);
}

// A failing database answers 503 with a fixed message: neither the SQL error nor the names of
// tables and files reach the client.
TEST_F(ApiSecurity, ADatabaseFailureAnswersWithoutItsDetails) {
  connectSql(url)->exec("DROP TABLE favourites");
  storage = database->connect();
  const Response r = get("/v1/favorites/test/favorites/meal?User=d");
  EXPECT_EQ(r.status, 503);
  const json answer = json::parse(r.body);
  EXPECT_EQ(answer["error"], true);
  EXPECT_EQ(answer["msg"], "the database is busy or unavailable; try again");
  EXPECT_EQ(r.body.find("favourites"), std::string::npos);
  EXPECT_EQ(r.body.find(dir.path().string()), std::string::npos);
}

}  // namespace
}  // namespace qinghe::server::test
