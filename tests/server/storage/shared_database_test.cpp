#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <set>
#include <thread>

#include "server/lists/store_lists.h"
#include "server/storage/open/sql_open.h"
#include "support/server_process.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// Two server processes on one database, as behind a load balancer. On PostgreSQL each has its
// own data folder, so a page token made by one and honoured by the other shows that the signing
// secret is the database's; SQLite keeps it in the data folder, which both then share.
struct TwoProcesses {
  TempDir dir;
  TempDir otherData;
  std::string url = testDatabaseUrl(dir.path(), "shared.db");
  std::unique_ptr<Storage> direct;
  std::unique_ptr<ServerProcess> a, b;

  TwoProcesses() {
    direct = openDatabase(url)->connect();
    direct->maintenance().seed(smallSeed());
    a = std::make_unique<ServerProcess>(
        dir.path(), std::vector<std::string>{"--database", url, "--threads", "2"});
    b = std::make_unique<ServerProcess>(
        testOnPostgres() ? otherData.path() : dir.path(),
        std::vector<std::string>{"--database", url, "--threads", "2"});
  }
};

Store farStore(int i) {
  Store s;
  s.key = "far" + std::to_string(i);
  s.name = "遠方的店" + std::to_string(i);
  s.types = {"全素"};
  s.county = "高雄市";
  s.town = "左營區";
  s.lat = kOriginLat + 0.2 + 0.01 * i;  // beyond every seeded store
  s.lon = kOriginLon;
  return s;
}

TEST(SharedDatabase, PagesTakenFromTwoProcessesInTurnRepeatAndMissNoStore) {
  TwoProcesses p;
  ASSERT_NE(p.a->port(), 0);
  ASSERT_NE(p.b->port(), 0);
  const json body = {
      {"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", ""}};
  std::vector<std::string> keys;
  std::string token;
  for (int page = 0; page < 20; ++page) {
    const unsigned short port = page % 2 == 0 ? p.a->port() : p.b->port();
    std::string target = "/v1/meal/test/countyallDistance?User=walker";
    if (!token.empty()) target += "&pageToken=" + urlencode(token);
    const Reply reply = httpRequest(port, "POST", target, body.dump());
    ASSERT_EQ(reply.status, 200) << "page " << page << " from " << port << ": " << reply.body;
    const json answer = reply.json();
    for (const auto& r : answer["result"])
      keys.push_back(r["_key"]);
    token = answer.value("nextPageToken", "");
    if (token.empty()) break;
    // Between pages: a rating that changes a store already shown, and a store beyond the end.
    httpRequest(page % 2 == 0 ? p.b->port() : p.a->port(), "POST",
                "/v1/score/test/score?User=rater" + std::to_string(page),
                json{{"to", keys.front()}, {"star", 1 + page % 5}}.dump());
    p.direct->console().importStores({farStore(page)}, testOperator());
    std::this_thread::sleep_for(StoreLists::kPollInterval + std::chrono::milliseconds(100));
  }
  const std::set<std::string> distinct(keys.begin(), keys.end());
  EXPECT_EQ(distinct.size(), keys.size()) << "a store came twice";
  std::set<std::string> expected;
  for (const auto& row : p.direct->maintenance().allStores(StoreState::Listed)) {
    if (row.store.county == "高雄市") expected.insert(row.store.key);
  }
  EXPECT_EQ(distinct, expected);
}

// Two processes, four threads each, rate one store as eight devices, all at once in every round
// (each thread's device changes from round to round): each device keeps one rating, and the
// store's sum and count are those of its ratings.
TEST(SharedDatabase, ConcurrentRatingsFromTwoProcessesLeaveOneRatingPerDevice) {
  TwoProcesses p;
  constexpr int kThreads = 8;
  constexpr int kDevices = 8;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::barrier together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const unsigned short port = t % 2 == 0 ? p.a->port() : p.b->port();
      for (int round = 0; round < kRounds; ++round) {
        const int device = (t + round) % kDevices;
        together.arrive_and_wait();
        const Reply r =
            httpRequest(port, "POST", "/v1/score/test/score?User=hammer" + std::to_string(device),
                        json{{"to", "k01"}, {"star", 1 + (t * 7 + round) % 5}}.dump());
        if (r.status != 200 || r.json().value("error", true)) ++failures;
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(failures, 0);
  auto c = connectSql(p.url);
  auto q = c->prepare(
      "SELECT count(*), coalesce(sum(r.stars), 0), count(DISTINCT r.device), s.rating_sum, "
      "s.rating_count FROM stores s JOIN ratings r ON r.store_id = s.id WHERE s.key = 'k01' AND "
      "r.device LIKE 'hammer%' GROUP BY s.rating_sum, s.rating_count");
  ASSERT_TRUE(q->step());
  EXPECT_EQ(q->integer(0), kDevices);
  EXPECT_EQ(q->integer(2), kDevices);
  const auto before = smallSeed();
  std::int64_t seededSum = 0, seededCount = 0;
  for (const auto& r : before.ratings) {
    if (r.storeKey == "k01") {
      seededSum += r.stars;
      ++seededCount;
    }
  }
  EXPECT_EQ(q->integer(3), q->integer(1) + seededSum);
  EXPECT_EQ(q->integer(4), kDevices + seededCount);
}

}  // namespace
}  // namespace qinghe::server::test
