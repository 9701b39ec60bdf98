#include <gtest/gtest.h>

#include <thread>

#include "server/lists/store_lists.h"
#include "server/storage/open/sql_open.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// While the database is down, the lists answered from memory answer as before (a search by a
// rare name piece included, which reads the pieces from the database when it can); writes
// fail; once it is back a write shows in the lists again.
TEST(StoreListsOutage, ListsAnswerFromMemoryWhileTheDatabaseIsDown) {
  if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
  TestServer server;
  const std::string user = "?User=device-1";
  const json origin = {{"lat2", "22.666634"}, {"lon2", "120.304028"}};
  const struct {
    const char* path;
    json body;
  } lists[] = {
      {"/v1/meal/test/countyallDistance", {{"name", "高雄市"}, {"typename", ""}}},
      {"/v1/meal/test/countyallDistance", {{"name", "高雄市"}, {"sort", "2"}}},
      {"/v1/meal/test/countyall/", {{"name", "高雄市,左營區"}, {"kind", "2"}}},
      {"/v1/meal/test/storesall/", {{"name", "4號"}}},
      {"/v1/meal/test/storesall/", {{"name", "素食"}}},
  };
  auto ask = [&](const auto& list) {
    json body = list.body;
    body.update(origin);
    return server.post(list.path + user, body);
  };
  std::vector<std::string> before;
  for (const auto& list : lists) {
    const Reply r = ask(list);
    ASSERT_EQ(r.status, 200) << list.path << r.body;
    before.push_back(r.body);
  }
  EXPECT_EQ(json::parse(before[3])["sum"], 3);  // k04, k14, k24

  DatabaseOutage outage(server.databaseUrl());
  for (int round = 0; round < 2; ++round) {
    // Past the poll interval each time, so that the lists try the database again.
    std::this_thread::sleep_for(StoreLists::kPollInterval + std::chrono::milliseconds(50));
    for (std::size_t i = 0; i < std::size(lists); ++i) {
      const Reply r = ask(lists[i]);
      EXPECT_EQ(r.status, 200) << lists[i].path << r.body;
      EXPECT_EQ(r.body, before[i]) << lists[i].path;
    }
  }
  EXPECT_EQ(server.post("/v1/score/test/score" + user, {{"to", "k01"}, {"star", 5}}).status, 503);

  outage.back();
  ASSERT_EQ(server.post("/v1/score/test/score" + user, {{"to", "k25"}, {"star", 5}}).status, 200);
  const Reply byRating = ask(lists[1]);
  ASSERT_EQ(byRating.status, 200);
  EXPECT_EQ(byRating.json()["result"][0]["_key"], "k25");
}

}  // namespace
}  // namespace qinghe::server::test
