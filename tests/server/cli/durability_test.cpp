/*
 * Runs the server as a child process and checks what its end leaves behind. After a SIGKILL, a
 * second process on the same folder and database must still show the writes the first one answered
 * with 200; after a SIGTERM, the process must exit by itself with status 0. The tests talk to it
 * over HTTP only, so they see what a client would see.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "support/server_process.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// The server as a child process on the test's database (the data folder's SQLite file, or a
// PostgreSQL database of the test cluster), loading the demo data when it is empty.
struct DemoServer : ServerProcess {
  DemoServer(const TempDir& data, const std::string& url)
      : ServerProcess(data.path(), {"--threads", "2", "--seed-demo-if-empty", "--database", url}) {}
};

TEST(Durability, AnAcknowledgedWriteSurvivesSigkill) {
  TempDir data;
  const std::string url = testDatabaseUrl(data.path(), "qinghe.db");
  // Declared outside the block, because the first server chooses the key and the second one is
  // asked for it.
  std::string key;
  {
    DemoServer server(data, url);
    // Port 0 means that the server did not come up, and the requests below would have nowhere to
    // go.
    ASSERT_NE(server.port(), 0);
    auto fav = httpRequest(server.port(), "POST", "/v1/favorites/test/favorites?User=dur",
                           json({{"type", "meal"}, {"to", "demo0001"}}).dump());
    ASSERT_EQ(fav.status, 200) << fav.body;
    auto rate = httpRequest(server.port(), "POST", "/v1/score/test/score?User=dur",
                            json({{"to", "demo0001"}, {"star", 4}}).dump());
    ASSERT_EQ(rate.status, 200);
    auto add = httpRequest(server.port(), "POST", "/v1/meal/test/addmeal?User=dur",
                           json({{"name", "耐久測試店"},
                                 {"address", "高雄市左營區"},
                                 {"county", "高雄市"},
                                 {"area", "左營區"},
                                 {"type", "全素"},
                                 {"q", "22.66+120.30"}})
                               .dump());
    ASSERT_EQ(add.status, 200) << add.body;
    key = add.json()["_key"];
    // Follows the last answer at once, with no pause in which the server could finish work it had
    // put off.
    int status = server.kill(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  DemoServer again(data, url);
  ASSERT_NE(again.port(), 0);
  auto detail =
      httpRequest(again.port(), "GET", "/v1/meal/test/InsidePages/demo0001?User=dur").json();
  // The 4 is the rating sent before the kill, and the filled check on the next line comes from the
  // favourite.
  EXPECT_EQ(detail["result"][0]["score"], 4);
  EXPECT_FALSE(detail["result"][0]["check"].empty());
  auto list = httpRequest(again.port(), "GET", "/v1/meal/test/addmealdata?User=dur").json();
  // Exactly one: the proposal was neither lost nor stored twice by the restart.
  ASSERT_EQ(list["result"].size(), 1u);
  EXPECT_EQ(list["result"][0]["_key"], key);
  // The demo data is not loaded twice.
  EXPECT_EQ(httpRequest(again.port(), "GET", "/v1/meal/test/syssum?User=dur").json()["mealsum"],
            300);
}

TEST(Durability, SigtermFinishesCleanly) {
  TempDir data;
  DemoServer server(data, testDatabaseUrl(data.path(), "qinghe.db"));
  ASSERT_NE(server.port(), 0);
  EXPECT_EQ(httpRequest(server.port(), "GET", "/v1/version").status, 200);
  int status = server.kill(SIGTERM);
  // Asserted first, because the exit status has a meaning only for a process that exited and was
  // not ended by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qinghe::server::test
