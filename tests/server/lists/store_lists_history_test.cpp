// The lists across a change of the database's line of history, as when a standby that lacks
// the primary's last writes is promoted in its place.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/lists/store_lists.h"
#include "server/storage/open/sql_open.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Reads database `a` until `forked`, then `b`, from the next transaction on, each with a line
// of history of its own.
class ForkingConnection final : public sql::Connection {
 public:
  ForkingConnection(const std::string& a, const std::string& b, const std::atomic<bool>& forked)
      : a_(connectSql(a)), b_(connectSql(b)), forked_(forked) {}

  void exec(const std::string& sql) override { at().exec(sql); }
  sql::Dialect dialect() const override { return a_->dialect(); }
  void begin() override {
    onB_ = forked_;
    at().begin();
  }
  void beginRead() override {
    onB_ = forked_;
    at().beginRead();
  }
  void watchCommits(std::atomic<std::uint64_t>*) override {}
  void unwatchCommits() override {}
  void bulkWrite(bool) override {}
  std::string history() override { return onB_ ? "b" : "a"; }

 protected:
  sql::Statement& statement(const std::string& sql) override { return *at().prepare(sql); }

 private:
  sql::Connection& at() { return onB_ ? *b_ : *a_; }
  std::unique_ptr<sql::Connection> a_, b_;
  const std::atomic<bool>& forked_;
  bool onB_ = false;
};

std::string nameOf(StoreLists& lists, sql::Connection& c, const std::string& key) {
  StoreQuery q;
  q.originLat = kOriginLat;
  q.originLon = kOriginLon;
  q.limit = 50;
  for (const auto& row : lists.find(c, q).rows) {
    if (row.store.key == key) return row.store.name;
  }
  return "";
}

void rename(const std::string& url, const std::string& key, const std::string& name) {
  auto c = connectSql(url);
  auto q = c->prepare("UPDATE stores SET name = :name WHERE key = :key");
  q->bind(":name", name).bind(":key", key).run();
}

template <typename Done>
bool waitUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The lists read changes the other history never had, then find changes numbered as those
// were: they load the other whole, rather than keep what it lacks and skip what it holds.
TEST(StoreListsHistory, AnotherLineOfHistoryIsLoadedWhole) {
  TempDir dir;
  const std::string a = testDatabaseUrl(dir.path(), "a.db");
  const std::string b = testDatabaseUrl(dir.path(), "b.db");
  for (const auto& url : {a, b})
    openDatabase(url)->connect()->maintenance().seed(smallSeed());
  std::atomic<bool> forked{false};
  StoreLists lists([&] { return std::make_unique<ForkingConnection>(a, b, forked); });
  auto reader = connectSql(a);
  const std::string seeded = nameOf(lists, *reader, "k01");
  ASSERT_FALSE(seeded.empty());

  for (const char* key : {"k01", "k02", "k03"})
    rename(a, key, std::string("甲的") + key);
  ASSERT_TRUE(waitUntil([&] { return nameOf(lists, *reader, "k03") == "甲的k03"; }));
  rename(b, "k10", "乙的k10");  // numbered below the changes read from a
  forked = true;
  EXPECT_TRUE(waitUntil([&] { return nameOf(lists, *reader, "k10") == "乙的k10"; }));
  EXPECT_EQ(nameOf(lists, *reader, "k01"), seeded);
}

}  // namespace
}  // namespace qinghe::server::test
