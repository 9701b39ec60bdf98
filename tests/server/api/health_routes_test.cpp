#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/storage/open/sql_open.h"
#include "support/server_process.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

Reply readAList(TestServer& server) {
  return server.post("/v1/meal/test/countyallDistance?User=device-1",
                     {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}});
}

// Alive from the start; ready once the lists have loaded, which their refresher does by itself
// after the database opens. Until then the answer says why.
TEST(HealthRoutes, ReadyOnceTheListsHaveLoaded) {
  TestServer server;
  EXPECT_EQ(server.get("/healthz").status, 200);
  Reply ready = server.get("/readyz");
  for (int i = 0; i < 300 && ready.status != 200; ++i) {
    EXPECT_EQ(ready.status, 503);
    EXPECT_EQ(ready.json()["error"], true);
    EXPECT_EQ(ready.json()["msg"], "the store lists are still loading");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready = server.get("/readyz");
  }
  EXPECT_EQ(ready.status, 200) << ready.body;
  EXPECT_EQ(ready.json()["error"], false);
  EXPECT_EQ(ready.header("Cache-Control"), "no-store");
  ASSERT_EQ(readAList(server).status, 200);
  EXPECT_EQ(httpRequest(server.port(), "HEAD", "/readyz").status, 200);
}

// The server loads the lists as it starts, so it turns ready without any request for them.
TEST(HealthRoutes, TheServerTurnsReadyByItself) {
  TempDir dir;
  ServerProcess process(dir.path(), {"--seed-demo-if-empty"});
  ASSERT_NE(process.port(), 0) << process.startOutput();
  EXPECT_EQ(httpRequest(process.port(), "GET", "/healthz").status, 200);
  int status = 0;
  for (int i = 0; i < 200 && status != 200; ++i) {
    status = httpRequest(process.port(), "GET", "/readyz").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
}

TEST(HealthRoutes, OnlyGetAndHead) {
  TestServer server;
  for (const char* path : {"/healthz", "/readyz"}) {
    for (const char* method : {"POST", "PUT", "DELETE"}) {
      const Reply r = httpRequest(server.port(), method, path, "{}");
      EXPECT_EQ(r.status, 405) << method << " " << path;
      EXPECT_EQ(r.header("Allow"), "GET, HEAD") << method << " " << path;
    }
  }
  EXPECT_EQ(server.get("/healthz/more").status, 404);
}

// Without the database the process is alive but not ready; it is ready again once the
// database is back.
TEST(HealthRoutes, NotReadyWhileTheDatabaseIsDown) {
  if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
  TestServer server;
  ASSERT_EQ(readAList(server).status, 200);
  ASSERT_EQ(server.get("/readyz").status, 200);
  {
    DatabaseOutage down(server.databaseUrl());
    EXPECT_EQ(server.get("/healthz").status, 200);
    const Reply r = server.get("/readyz");
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.json()["msg"], "the database does not answer");
  }
  EXPECT_EQ(server.get("/readyz").status, 200);
}

}  // namespace
}  // namespace qinghe::server::test
