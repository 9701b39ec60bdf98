#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/open/sql_open.h"
#include "server/storage/pg/pg_connect.h"
#include "support/server_process.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kWriters = 3;
constexpr int kStores = 25;  // k01 … k25 of smallSeed

// The primary and standby of `tools/pg_test_cluster.sh start DIR --standby`, DIR named by
// an environment variable; each test's own pair, as it stops and promotes them.
class StandbyPair {
 public:
  static std::optional<StandbyPair> fromEnvironment(const char* name) {
    const char* dir = std::getenv(name);
    if (!dir || !*dir) return std::nullopt;
    return StandbyPair(dir);
  }
  std::string url() const { return read("url"); }
  std::string primaryUrl() const { return read("primary-url"); }
  std::string standbyUrl() const { return read("standby-url"); }
  bool run(const std::string& command) const {
    const std::string line =
        std::string(QINGHE_SOURCE_DIR) + "/tools/pg_test_cluster.sh " + command + " '" + dir_ + "'";
    return std::system(line.c_str()) == 0;
  }

 private:
  explicit StandbyPair(std::string dir) : dir_(std::move(dir)) {}
  std::string read(const char* name) const {
    std::ifstream in(dir_ + "/" + name);
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::string dir_;
};

// One write a device sent, and how it was answered (status 0: no answer within 10 s).
struct Write {
  bool favourite;  // else a rating
  std::string device;
  std::string store;
  int stars;
  Clock::time_point sent;
  int status = 0;
  std::string body;
};

// A device writes a favourite, then a rating, to each store in turn, then moves on as a new
// device: no write is ever sent twice, so each answered 2xx must be on the database as sent.
void writeUntilStopped(int writer, unsigned short port, const std::atomic<bool>& stop,
                       std::vector<Write>& writes, std::mutex& m) {
  for (int n = 0; !stop; ++n) {
    Write w;
    w.favourite = n % 2 == 0;
    w.device = "failover-" + std::to_string(writer) + "-" + std::to_string(n / (2 * kStores));
    char key[8];
    std::snprintf(key, sizeof key, "k%02d", 1 + (n / 2) % kStores);
    w.store = key;
    w.stars = 1 + (n / 2 + writer) % 5;
    w.sent = Clock::now();
    const std::string query = "?User=" + w.device;
    try {
      const Reply r = w.favourite
                          ? httpRequest(port, "POST", "/v1/favorites/test/favorites" + query,
                                        json({{"type", "meal"}, {"to", w.store}}).dump())
                          : httpRequest(port, "POST", "/v1/score/test/score" + query,
                                        json({{"to", w.store}, {"star", w.stars}}).dump());
      w.status = r.status;
      w.body = r.body;
    } catch (const std::exception&) {
    }
    const bool failed = w.status != 200;
    {
      std::lock_guard lock(m);
      writes.push_back(std::move(w));
    }
    // Without a database the answers come at once: no need to ask hundreds of times a second.
    if (failed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Waits up to `limit` for `done`, asking again every 50 ms.
template <typename Done>
bool waitUntil(std::chrono::seconds limit, Done done) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Under writes from three devices the primary stops at once: writes answer 503 with the JSON
// error while no primary is reachable, the lists answer from memory, and once the standby is
// promoted writes answer 200 again, without a restart. Every write answered 200 is on the
// promoted standby, and the lists followed the writes across the promotion.
TEST(PgFailover, WritesComeBackOnThePromotedStandbyAndNoneAcknowledgedIsLost) {
  const auto pair = StandbyPair::fromEnvironment("QINGHE_TEST_STANDBY_DIR");
  if (!pair) GTEST_SKIP() << "runs as postgres_failover, on a primary and standby of its own";
  openDatabase(pair->url())->connect()->maintenance().seed(smallSeed());
  TempDir data;
  const std::vector<std::string> args = {"--database", pair->url(),           "--threads",
                                         "2",          "--writes-per-minute", "0"};
  ServerProcess server(data.path(), args);
  ASSERT_NE(server.port(), 0) << server.startOutput();
  const unsigned short port = server.port();
  const json countyByRating = {
      {"name", "高雄市"}, {"sort", "2"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}};
  const std::string list = "/v1/meal/test/countyallDistance?User=reader";
  const Reply listBefore = httpRequest(port, "POST", list, countyByRating.dump());
  ASSERT_EQ(listBefore.status, 200) << listBefore.body;

  std::atomic<bool> stop{false};
  std::mutex m;
  std::vector<Write> writes;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back(writeUntilStopped, w, port, std::cref(stop), std::ref(writes),
                         std::ref(m));
  const auto answered = [&](Clock::time_point after, int status) {
    std::lock_guard lock(m);
    int n = 0;
    for (const Write& w : writes)
      n += w.sent > after && w.status == status ? 1 : 0;
    return n;
  };
  const auto started = Clock::now();
  ASSERT_TRUE(waitUntil(std::chrono::seconds(20), [&] { return answered(started, 200) >= 60; }));

  ASSERT_TRUE(pair->run("stop-primary"));
  const auto stopped = Clock::now();
  // Writes sent from now on find no primary.
  EXPECT_TRUE(waitUntil(std::chrono::seconds(20), [&] { return answered(stopped, 503) >= 20; }));
  for (int round = 0; round < 2; ++round) {
    // Past the lists' poll interval, which fails now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Reply r = httpRequest(port, "POST", list, countyByRating.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["result"].size(), listBefore.json()["result"].size());
  }
  const auto promoting = Clock::now();
  ASSERT_TRUE(pair->run("promote"));
  const auto promoted = Clock::now();
  EXPECT_TRUE(waitUntil(std::chrono::seconds(30), [&] { return answered(promoted, 200) >= 30; }));
  stop = true;
  for (auto& t : writers)
    t.join();

  // Between the stop and the promotion every write was answered, 503 with the JSON error.
  int outage = 0;
  for (const Write& w : writes) {
    if (w.sent <= stopped || w.sent >= promoting) continue;
    ++outage;
    ASSERT_EQ(w.status, 503) << w.device << " " << w.store << " " << w.body;
    const json body = json::parse(w.body, nullptr, false);
    EXPECT_EQ(body.value("error", false), true) << w.body;
    EXPECT_FALSE(body.value("msg", "").empty()) << w.body;
  }
  EXPECT_GT(outage, 0);

  // The promoted standby holds every write answered 200, before the stop and after.
  auto storage = openDatabase(pair->standbyUrl())->connect();
  int acknowledged = 0;
  for (const Write& w : writes) {
    if (w.status != 200) continue;
    ++acknowledged;
    const auto detail = storage->app().storeDetail(w.store, w.device);
    ASSERT_TRUE(detail) << w.store;
    if (w.favourite) {
      EXPECT_TRUE(detail->deviceFavourite) << "favourite of " << w.store << " by " << w.device;
    } else {
      EXPECT_EQ(detail->deviceStars, w.stars) << "rating of " << w.store << " by " << w.device;
    }
  }
  EXPECT_GE(acknowledged, 90);

  // The lists of the server that lived through the promotion answer as those of a server that
  // loads the promoted standby whole.
  TempDir freshData;
  ServerProcess fresh(freshData.path(), args);
  ASSERT_NE(fresh.port(), 0) << fresh.startOutput();
  const Reply expected = httpRequest(fresh.port(), "POST", list, countyByRating.dump());
  ASSERT_EQ(expected.status, 200) << expected.body;
  EXPECT_NE(expected.body, listBefore.body);  // the ratings reordered it
  std::string seen;
  EXPECT_TRUE(waitUntil(std::chrono::seconds(10),
                        [&] {
                          seen = httpRequest(port, "POST", list, countyByRating.dump()).body;
                          return seen == expected.body;
                        }))
      << seen << "\n"
      << expected.body;
}

// With its one synchronous standby gone, a commit is not confirmed: it fails after
// pg::kCommitWait instead of waiting without end, and holds on the primary alone.
TEST(PgStandbyLost, ACommitTheStandbyDoesNotConfirmFailsInTime) {
  const auto pair = StandbyPair::fromEnvironment("QINGHE_TEST_STANDBY_LOST_DIR");
  if (!pair) GTEST_SKIP() << "runs as postgres_standby_lost, on a primary and standby of its own";
  auto c = connectSql(pair->url());
  c->exec("CREATE TABLE kept (id BIGINT PRIMARY KEY)");
  ASSERT_TRUE(pair->run("stop-standby"));
  const auto start = Clock::now();
  {
    sql::Transaction t(*c);
    c->exec("INSERT INTO kept (id) VALUES (1)");
    EXPECT_THROW(t.commit(), StorageError);
  }
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, pg::kCommitWait);
  EXPECT_LT(waited, pg::kCommitWait + std::chrono::seconds(10));
  auto primary = connectSql(pair->primaryUrl());
  auto q = primary->prepare("SELECT count(*) FROM kept");
  ASSERT_TRUE(q->step());
  EXPECT_EQ(q->integer(0), 1);
}

}  // namespace
}  // namespace qinghe::server::test
