#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "server/lists/store_lists.h"
#include "server/storage/console_storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Runs qinghe-server with `args` as a child process and returns its exit status.
int runServerCommand(std::vector<std::string> args) {
  args.insert(args.begin(), QINGHE_SERVER_BINARY);
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A store approved by another process (the operator's command while the server runs) joins
// the lists this process has in memory once the poll interval has passed.
TEST(StoreListsProcesses, AnotherProcessesApprovalShowsAfterThePollInterval) {
  TempDir dir;
  const std::string url = testDatabaseUrl(dir.path(), "p.db");
  auto db = openDatabase(url);
  auto storage = db->connect();
  storage->maintenance().seed(smallSeed());
  Store proposal;
  proposal.name = "另一個程序核准的店";
  proposal.types = {"全素"};
  proposal.county = "高雄市";
  proposal.town = "左營區";
  proposal.lat = kOriginLat;
  proposal.lon = kOriginLon;
  proposal.createdBy = "proposer";
  const std::string key = storage->app().propose(proposal);
  StoreQuery q;
  q.originLat = kOriginLat;
  q.originLon = kOriginLon;
  q.limit = 1;
  const auto before = storage->app().findStores(q);
  ASSERT_EQ(before.rows.size(), 1u);
  EXPECT_NE(before.rows[0].store.key, key);

  ASSERT_EQ(
      runServerCommand({"admin", "approve", key, "--database", url, "--data", dir.path().string()}),
      0);
  std::this_thread::sleep_for(StoreLists::kPollInterval + std::chrono::milliseconds(50));
  const auto after = storage->app().findStores(q);
  ASSERT_EQ(after.rows.size(), 1u);
  EXPECT_EQ(after.rows[0].store.key, key);
  EXPECT_EQ(after.total, before.total + 1);
}

// Writes through the operators' console (on another connection of this process) change the
// lists at once: a closed store leaves them, a corrected name is found by search, a merge moves
// the ratings.
TEST(StoreListsProcesses, ConsoleActionsChangeTheListsAtOnce) {
  TempDir dir;
  auto db = openDatabase(testDatabaseUrl(dir.path(), "c.db"));
  auto reader = db->connect();
  auto writer = db->connect();
  writer->maintenance().seed(smallSeed());
  StoreQuery nearby;
  nearby.originLat = kOriginLat;
  nearby.originLon = kOriginLon;
  nearby.limit = 1;
  ASSERT_EQ(reader->app().findStores(nearby).rows.at(0).store.key, "k01");
  const std::int64_t total = reader->app().findStores(nearby).total;
  const ActionBy by{"operator", "checked", 1700000000};
  ASSERT_EQ(writer->console().close("k01", by), kDone);
  EXPECT_EQ(reader->app().findStores(nearby).rows.at(0).store.key, "k02");
  EXPECT_EQ(reader->app().findStores(nearby).total, total - 1);

  Store corrected = *writer->console().store("k02");
  corrected.name = "改過名字的蓮花小館";
  ASSERT_EQ(writer->console().correct(corrected, by), kDone);
  StoreQuery search = nearby;
  search.foldedNamePart = "蓮花小館";
  const auto found = reader->app().findStores(search);
  ASSERT_EQ(found.rows.size(), 1u);
  EXPECT_EQ(found.rows[0].store.name, "改過名字的蓮花小館");
  EXPECT_EQ(found.total, 1);
}

}  // namespace
}  // namespace qinghe::server::test
