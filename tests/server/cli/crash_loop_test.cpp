/*
 * Runs four writer threads against a server process that is killed with SIGKILL and started again
 * twenty times, then compares what was acknowledged with what the database holds. The test passes
 * the current port to the writers through an atomic, where 0 means that no server is up, and each
 * writer notes the writes answered with 200 in its own record. The records are read only after the
 * threads are joined, so they need no lock. The database file is then checked and opened directly,
 * without a server, to look up each noted write.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/server_process.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

constexpr int kRestarts = 20;
constexpr int kWriters = 4;
// Writer w has the stores from index w * 75 to w * 75 + 74 to itself, so four writers cover
// indexes 0 to 299 without sharing a store. A larger product of the two constants would name
// stores the demo data lacks.
constexpr int kStoresPerWriter = 75;  // the demo data has 300 stores

std::string demoKey(int index) {
  // Index 0 gives demo0001 and index 299 gives demo0300, eight characters and the terminator in a
  // buffer of 16.
  char key[16];
  std::snprintf(key, sizeof key, "demo%04d", index + 1);
  return key;
}

// What the server acknowledged (answered 200) to one writer.
struct Acknowledged {
  std::vector<std::string> favourites;
  std::vector<std::pair<std::string, int>> ratings;  // store, stars
  struct Report {
    std::string store;
    int kind;
    std::string remark;
  };
  std::vector<Report> reports;
  std::vector<std::pair<std::string, std::string>> proposals;  // key, name
};

// One device writing favourites, ratings, reports and proposals in turn, each to a store it
// has not written that way before, to whichever server is up, until told to stop.
void writeUntilStopped(int writer, const std::atomic<unsigned short>& port,
                       const std::atomic<bool>& stop, Acknowledged& done) {
  // The checks at the end of the test build the same name from the writer's number, so both places
  // must change together.
  const std::string device = "crash-writer-" + std::to_string(writer);
  const std::string query = "?User=" + device;
  // Each counter moves on when a request is built, not when it is answered. A write that was cut
  // off is therefore not sent again, and only leaves a gap in what was acknowledged.
  int favourite = 0, rating = 0, report = 0, proposal = 0;
  for (int n = 0; !stop; ++n) {
    // Read once per round, so that the test for 0 and the request below see the same port even if
    // it is cleared in between.
    const unsigned short p = port;
    if (p == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const int store = writer * kStoresPerWriter;
    try {
      switch (n % 4) {
        case 0: {
          // Once the writer has used up its stores, this round does nothing. Ratings and reports
          // stop the same way, while proposals have no limit.
          if (favourite >= kStoresPerWriter) break;
          const std::string key = demoKey(store + favourite++);
          const Reply r = httpRequest(p, "POST", "/v1/favorites/test/favorites" + query,
                                      json({{"type", "meal"}, {"to", key}}).dump());
          if (r.status == 200) done.favourites.push_back(key);
          break;
        }
        case 1: {
          if (rating >= kStoresPerWriter) break;
          const std::string key = demoKey(store + rating);
          // The stars run from 1 to 5 and start over: rating 4 gives 5 and rating 5 gives 1. The
          // key must be built first, because this line moves the counter on.
          const int stars = 1 + rating++ % 5;
          const Reply r = httpRequest(p, "POST", "/v1/score/test/score" + query,
                                      json({{"to", key}, {"star", stars}}).dump());
          if (r.status == 200) done.ratings.emplace_back(key, stars);
          break;
        }
        case 2: {
          // Each store gets three reports, one of each kind: report 7 goes to the writer's store 2
          // (7 / 3) with kind 2 (1 + 7 % 3). The number in the remark tells the reports of a
          // device apart.
          if (report >= 3 * kStoresPerWriter) break;
          const std::string key = demoKey(store + report / 3);
          const int kind = 1 + report % 3;
          const std::string remark = device + " report " + std::to_string(report++);
          const Reply r =
              httpRequest(p, "POST", "/v1/closed/test/closed" + query,
                          json({{"to", key}, {"types", kind}, {"remark", remark}}).dump());
          if (r.status == 200) done.reports.push_back({key, kind, remark});
          break;
        }
        default: {
          const std::string name = device + " 的提案 " + std::to_string(proposal++);
          const Reply r = httpRequest(p, "POST", "/v1/meal/test/addmeal" + query,
                                      json({{"name", name},
                                            {"address", "高雄市左營區"},
                                            {"county", "高雄市"},
                                            {"area", "左營區"},
                                            {"type", "全素"},
                                            {"q", "22.66+120.30"}})
                                          .dump());
          // The server chooses the key, so it can only be known from an answer. The numbered name
          // is kept with it to check that the key leads to the right proposal.
          if (r.status == 200) done.proposals.emplace_back(r.json()["_key"], name);
          break;
        }
      }
    } catch (const std::exception&) {
      // Cut off by a kill, or no server on the port any more: not acknowledged.
    }
  }
}

// Gives "ok" for a whole database and SQLite's list of problems, run together, for a damaged one.
// If the file cannot be opened or the statement prepared, the result is empty, which fails the
// comparison with "ok" too.
std::string integrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr) == SQLITE_OK) {
      while (sqlite3_step(q) == SQLITE_ROW)
        result += reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
  }
  // Stands outside the check because a failed open can still hand back a handle that has to be
  // closed; closing a null one does nothing.
  sqlite3_close(db);
  return result;
}

// Four devices write without pause while the server is killed with SIGKILL and started again
// twenty times: every write it acknowledged is in the database at the end, and the database
// is whole.
TEST(CrashLoop, EveryAcknowledgedWriteSurvivesTwentySigkills) {
  TempDir data;
  const std::vector<std::string> args = {"--threads", "2", "--writes-per-minute", "0",
                                         "--seed-demo-if-empty"};
  std::atomic<unsigned short> port{0};
  std::atomic<bool> stop{false};
  // Given its full size before the threads start: each thread keeps a reference to its element,
  // which would dangle if the vector grew.
  std::vector<Acknowledged> done(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back(writeUntilStopped, w, std::cref(port), std::cref(stop), std::ref(done[w]));

  int kills = 0;
  for (int i = 0; i < kRestarts; ++i) {
    ServerProcess server(data.path(), args);
    // An ASSERT here would return while the threads are still joinable, and destroying them would
    // end the whole test program. Leaving the loop keeps the count of kills short instead, which
    // fails after the join.
    if (server.port() == 0) break;
    port = server.port();
    // Up for 40 to 150 ms, a different moment of the writes each time.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + (i * 37) % 110));
    // Cleared before the kill, so that writers coming to their next round wait. One that has
    // already read the port may be cut off in the middle of its request, which it catches.
    port = 0;
    const int status = server.kill(SIGKILL);
    // Counts a server only if SIGKILL is what ended it; one that had already exited or crashed by
    // itself leaves the count short of kRestarts.
    kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
  }
  stop = true;
  for (auto& t : writers)
    t.join();
  ASSERT_EQ(kills, kRestarts);

  const auto file = data.path() / "qinghe.db";
  EXPECT_EQ(integrityCheck(file), "ok");
  auto storage = openDatabase("sqlite:" + file.string())->connect();
  // This is the server's Report, not the one inside Acknowledged. The list is fetched once and
  // searched for every writer.
  const std::vector<Report> reports = storage->console().reports(std::nullopt);
  for (int w = 0; w < kWriters; ++w) {
    SCOPED_TRACE("writer " + std::to_string(w));
    const std::string device = "crash-writer-" + std::to_string(w);
    const Acknowledged& ack = done[w];
    for (const auto& key : ack.favourites) {
      const auto detail = storage->app().storeDetail(key, device);
      ASSERT_TRUE(detail) << key;
      EXPECT_TRUE(detail->deviceFavourite) << "favourite " << key;
    }
    // A device rates a store at most once in this test, so no later rating can have replaced the
    // acknowledged stars.
    for (const auto& [key, stars] : ack.ratings) {
      const auto detail = storage->app().storeDetail(key, device);
      ASSERT_TRUE(detail) << key;
      EXPECT_EQ(detail->deviceStars, stars) << "rating of " << key;
    }
    // The search goes one way only. A report may have been stored although its answer was lost in
    // the kill, so reports beyond the acknowledged ones are no error.
    for (const auto& r : ack.reports) {
      EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&](const Report& kept) {
        return kept.storeKey == r.store && kept.device == device && kept.kind == r.kind &&
               kept.remark == r.remark;
      })) << r.remark;
    }
    for (const auto& [key, name] : ack.proposals) {
      const auto store = storage->console().store(key);
      ASSERT_TRUE(store) << "proposal " << name;
      EXPECT_EQ(store->name, name);
      EXPECT_EQ(store->state, StoreState::Proposed);
      EXPECT_EQ(store->createdBy, device);
    }
  }
  // Writes of every kind were acknowledged.
  std::size_t favourites = 0, ratings = 0, reported = 0, proposals = 0;
  // The loops above pass without checking anything when the records are empty, so the totals have
  // to show that there was something to check.
  for (const Acknowledged& ack : done) {
    favourites += ack.favourites.size();
    ratings += ack.ratings.size();
    reported += ack.reports.size();
    proposals += ack.proposals.size();
  }
  EXPECT_GT(favourites, 0u);
  EXPECT_GT(ratings, 0u);
  EXPECT_GT(reported, 0u);
  EXPECT_GT(proposals, 0u);
  // The demo data went in once, on the first start.
  EXPECT_EQ(storage->app().counts("nobody").listedStores, 300);
}

}  // namespace
}  // namespace qinghe::server::test
