/*
 * Runs operator actions against temporary seeded databases and checks that the video links of a
 * store come through them. The first test walks a table of actions, giving each its own database,
 * and reads the links back through the console, the app's store detail and the audit log. The
 * second sends a proposal in through the app and merges it into a seeded store.
 */
#include <gtest/gtest.h>

#include <functional>

#include "server/storage/console_storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// An operator's action on a store keeps its video links (k01 has one), and the audit entry
// shows them.
TEST(ConsoleVideos, ActionsOnAStoreKeepItsVideos) {
  const ActionBy by{"operator", "檢查", 1700000000};
  const struct {
    const char* name;
    std::function<Result<Done>(Storage&)> act;
  } cases[] = {
      {"correct",
       [&](Storage& s) {
         Store corrected = *s.console().store("k01");
         corrected.name = "改過名字";
         return s.console().correct(corrected, by);
       }},
      {"confirm", [&](Storage& s) { return s.console().confirm("k01", by); }},
      {"close and reopen",
       [&](Storage& s) {
         s.console().close("k01", by);
         return s.console().reopen("k01", by);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto storage = openDatabase(testDatabaseUrl(dir.path(), "v.db"))->connect();
    storage->maintenance().seed(smallSeed());
    ASSERT_EQ(c.act(*storage), kDone);
    EXPECT_EQ(storage->console().store("k01")->videoIds, std::vector<std::string>{"vid00000001"});
    EXPECT_EQ(storage->app().storeDetail("k01", "d")->row.store.videoIds,
              std::vector<std::string>{"vid00000001"});
    // The audit log lists the newest entry first, so for "close and reopen" this one row is the
    // reopening. at() throws when there is no entry, which fails the test.
    const auto entry = storage->console().audit({"", "k01", std::nullopt, 1}).rows.at(0);
    EXPECT_NE(entry.after.find("vid00000001"), std::string::npos) << entry.after;
  }
}

// A merge gives the target the proposal's videos beside its own.
TEST(ConsoleVideos, AMergeKeepsTheTargetsVideosAndAddsTheProposals) {
  TempDir dir;
  auto storage = openDatabase(testDatabaseUrl(dir.path(), "m.db"))->connect();
  storage->maintenance().seed(smallSeed());
  Store proposal = *storage->console().store("k02");
  // The copy still carries k02's key. Clearing it makes this a store without a key, and the test
  // then uses the one propose() returns.
  proposal.key.clear();
  proposal.videoIds = {"vid00000002"};
  const std::string key = storage->app().propose(proposal);
  ASSERT_EQ(storage->console().store(key)->videoIds, std::vector<std::string>{"vid00000002"});
  ASSERT_EQ(storage->console().merge(key, "k01", {"operator", "同一家", 1700000000}), kDone);
  EXPECT_EQ(storage->console().store("k01")->videoIds,
            (std::vector<std::string>{"vid00000001", "vid00000002"}));
}

}  // namespace
}  // namespace qinghe::server::test
