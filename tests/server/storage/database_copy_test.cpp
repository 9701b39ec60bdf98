/*
 * Fills a SQLite database, copies it with the admin copy command and compares what the two sides
 * give back. One test carries the data on to a third database and compares CSV exports. Another
 * sends the same requests to source and target and compares the response bodies, so a changed
 * order, rounding or text shows as well as a lost row. The last one checks that a target already
 * holding stores is refused and keeps what it had.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/http/http_message.h"
#include "server/storage/console_storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// A database with something in every table: the small seed, favourites, a proposal, reports,
// an operator and audited actions.
void fill(Storage& s) {
  // The seed goes first, since the favourite, rating, reports and closing below refer to stores by
  // key.
  s.maintenance().seed(smallSeed());
  s.app().addFavourite("fan", "k02", 1700000100);
  s.app().rate("fan", "k03", 4, 1700000200);
  // Two users report the same store, one with an empty text and one with a Chinese one, so both
  // kinds of text have to come through the copy.
  s.app().report("fan", "k04", 2, "", 1700000300, 86400);
  s.app().report("other", "k04", 1, "電話改了", 1700000400, 86400);
  Store proposal;
  proposal.name = "新提議的店 \"引號\"";
  proposal.types = {"全素", "蛋奶素"};
  proposal.county = "高雄市";
  proposal.town = "左營區";
  // More digits than a double can hold: the nearest double is kept, and that exact value has to
  // survive each copy.
  proposal.lat = 22.6712345678901234;
  proposal.lon = 120.3098765432109876;
  proposal.createdBy = "proposer";
  proposal.createdAt = 1700000500;
  // The key exists only once the proposal is stored, and the review below needs it to list the
  // store.
  const std::string key = s.app().propose(proposal);
  const ActionBy by{"operator", "看過了", 1700000600};
  s.console().addOperator({"operator", "hash", true, 1, 1700000000}, by);
  s.console().review(key, StoreState::Listed, by);
  s.console().close("k05", by);
}

class DatabaseCopy : public ::testing::Test {
 protected:
  // Declared before the addresses because their initializers call dir.path(), and members are
  // initialized in order of declaration.
  TempDir dir;
  // SQLite, the other storage of this run (PostgreSQL when the suite runs on it), SQLite again.
  std::string first = "sqlite:" + (dir.path() / "first.db").string();
  std::string second = testDatabaseUrl(dir.path(), "second.db");
  std::string third = "sqlite:" + (dir.path() / "third.db").string();

  CommandRun admin(std::vector<std::string> args) {
    args.insert(args.begin(), "admin");
    return runServerCommand(args);
  }
  // A failed export is reported with the command's error output but does not end the test, since
  // ASSERT macros cannot be used in a function that returns a value.
  std::string exported(const std::string& url, const std::string& name) {
    const auto file = dir.path() / name;
    const CommandRun run = admin(
        {"export", "--output", file.string(), "--database", url, "--data", dir.path().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return fileText(file);
  }
};

TEST_F(DatabaseCopy, ThereAndBackExportsTheSameCsv) {
  // The storage returned by connect() is a temporary: it lasts until fill returns and is released
  // before the copy begins.
  fill(*openDatabase(first)->connect());
  const CommandRun there = admin({"copy", "--from", first, "--to", second});
  ASSERT_EQ(there.status, 0) << there.err;
  // The 28 seeded stores and the one proposed in fill.
  EXPECT_NE(there.out.find("copied 29 stores"), std::string::npos) << there.out;
  const CommandRun back = admin({"copy", "--from", second, "--to", third});
  ASSERT_EQ(back.status, 0) << back.err;

  const std::string csv = exported(first, "first.csv");
  EXPECT_NE(csv.find("新提議的店"), std::string::npos);
  EXPECT_EQ(exported(second, "second.csv"), csv);
  EXPECT_EQ(exported(third, "third.csv"), csv);
}

// The copy answers every list, page and record with the same bytes, and new rows take ids
// after the copied ones.
TEST_F(DatabaseCopy, TheCopyAnswersWithTheSameBytes) {
  fill(*openDatabase(first)->connect());
  ASSERT_EQ(admin({"copy", "--from", first, "--to", second}).status, 0);
  auto from = openDatabase(first)->connect();
  auto to = openDatabase(second)->connect();
  ApiContext context;
  // Both databases are asked with this one context, so the signing secret and the clock cannot
  // make their answers differ.
  context.tokens = PageTokenSigner("copy-test-secret-0123456789abcdef");
  context.now = [] { return std::int64_t{1700001000}; };
  const json nearby = {
      {"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", ""}};
  const struct {
    const char* method;
    std::string target;
    std::string body;
  } requests[] = {
      {"POST", "/v1/meal/test/countyallDistance?User=fan", nearby.dump()},
      {"POST", "/v1/meal/test/countyallDistance?User=fan&sort=1", nearby.dump()},
      {"POST", "/v1/meal/test/countyall/?User=fan",
       json{{"name", "高雄市,左營區"}, {"kind", "2"}, {"type", "全素"}}.dump()},
      {"POST", "/v1/meal/test/storesall/?User=fan",
       json{{"name", "號店"}, {"lat2", "22.69"}, {"lon2", "120.304028"}}.dump()},
      {"GET", "/v1/meal/test/InsidePages/k04?User=fan", ""},
      {"GET", "/v1/favorites/test/favorites/meal?User=fan", ""},
      {"GET", "/v1/meal/test/syssum?User=fan", ""},
      {"GET", "/v1/meal/test/city?User=fan", ""},
      {"GET", "/v1/activity/test?User=fan", ""},
  };
  for (const auto& r : requests) {
    const Response a = handleRequest(makeRequest(r.method, r.target, r.body), *from, context);
    const Response b = handleRequest(makeRequest(r.method, r.target, r.body), *to, context);
    // Without this check, two equal error responses would pass as a match.
    EXPECT_EQ(a.status, 200) << r.target << a.body;
    EXPECT_EQ(b.body, a.body) << r.target;
  }
  Store later;
  later.name = "複製後新增";
  later.lat = kOriginLat;
  later.lon = kOriginLon;
  const std::string key = to->app().propose(later);
  EXPECT_TRUE(to->console().store(key).has_value());
  // The source holds 29 stores, so the new row's id has to be 30 or higher.
  EXPECT_GT(to->app().storeDetail(key, "fan")->row.rowId, from->maintenance().storeCount());
}

TEST_F(DatabaseCopy, RefusesATargetThatHoldsStores) {
  fill(*openDatabase(first)->connect());
  openDatabase(second)->connect()->maintenance().seed(smallSeed());
  const CommandRun run = admin({"copy", "--from", first, "--to", second});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("not empty"), std::string::npos) << run.err;
  // Still the target's own 28: neither replaced by the source's 29 nor added to them.
  EXPECT_EQ(openDatabase(second)->connect()->maintenance().storeCount(), 28);
}

}  // namespace
}  // namespace qinghe::server::test
