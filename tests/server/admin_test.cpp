/*
 * Runs the server's admin commands against a SQLite file in a temporary directory and checks their
 * exit status, their output and what they stored. The fixture seeds the file; a test adds rows
 * through a storage connection, runs a command on the same file and reads the outcome through
 * another connection. In these tests status 0 means done, 1 a refused action or import, and 2
 * unusable arguments.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

CommandRun run(const std::vector<std::string>& args) {
  return runServerCommand(args);
}

class Admin : public ::testing::Test {
 protected:
  // The body can already call url(), because dir is initialised before it runs.
  Admin() {
    auto db = openDatabase(url());
    db->connect()->seed(smallSeed());
  }
  std::string url() const { return "sqlite:" + (dir.path() / "admin.db").string(); }
  std::vector<std::string> with(std::vector<std::string> args) const {
    args.insert(args.end(), {"--database", url(), "--data", dir.path().string()});
    return args;
  }
  // Opens the file anew on each call, so a test reads what a command has stored there and not a
  // connection's earlier view.
  std::unique_ptr<Storage> storage() { return openDatabase(url())->connect(); }
  TempDir dir;
};

TEST_F(Admin, ProposalsListLikelyDuplicatesByNameNearbyOrPhone) {
  Store sameName;
  sameName.name = "測試素食１號店";  // full-width digit folds to the same name
  sameName.county = "高雄市";
  sameName.lat = kOriginLat + 0.001 + 0.0005;  // about 55 m from k01
  sameName.lon = kOriginLon;
  Store samePhone;
  samePhone.name = "別的名字";
  samePhone.phone = "07 5550012";  // k02's number written differently
  samePhone.lat = 25;
  samePhone.lon = 121;
  // Copied before the latitude grows, so it ends 0.0115 degrees north of the origin: 0.0105 past
  // k01, or about 1.2 km.
  Store farAway = sameName;
  farAway.lat += 0.01;  // over a kilometre away: not a duplicate by name
  farAway.name = "測試素食1號店";
  auto s = storage();
  const std::string a = s->propose(sameName);
  const std::string b = s->propose(samePhone);
  const std::string c = s->propose(farAway);
  auto r = run(with({"admin", "proposals"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // Cuts one proposal out of the listing: from its key and two spaces up to the next line that
  // starts with s, or to the end. A key that is not listed makes substr throw, so the test can't
  // pass on an absent proposal.
  const auto blockOf = [&](const std::string& key) {
    auto start = r.out.find(key + "  ");
    auto end = r.out.find("\ns", start + 1);
    return r.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  EXPECT_NE(blockOf(a).find("likely duplicate: k01"), std::string::npos) << r.out;
  EXPECT_NE(blockOf(b).find("likely duplicate: k02"), std::string::npos) << r.out;
  EXPECT_NE(blockOf(b).find("same phone"), std::string::npos);
  // Searched in its own block, since the whole output does hold duplicate lines for the other two.
  EXPECT_EQ(blockOf(c).find("likely duplicate"), std::string::npos) << blockOf(c);
}

TEST_F(Admin, ApproveAndRejectActOnProposalsOnly) {
  Store p;
  p.name = "待審";
  p.county = "高雄市";
  const std::string key = storage()->propose(p);
  // The refused call must leave the proposal open, or the same rejection with a reason would fail
  // next.
  EXPECT_EQ(run(with({"admin", "reject", key})).status, 2);  // a reason is required
  EXPECT_EQ(run(with({"admin", "reject", key, "--reason", "重複"})).status, 0);
  EXPECT_EQ(storage()->store(key)->state, StoreState::Rejected);
  EXPECT_EQ(storage()->store(key)->reviewNote, "重複");
  EXPECT_EQ(run(with({"admin", "approve", key})).status, 1);  // no longer a proposal
  EXPECT_EQ(run(with({"admin", "approve", "k01"})).status, 1);
  const std::string other = storage()->propose(p);
  EXPECT_EQ(run(with({"admin", "approve", other})).status, 0);
  EXPECT_EQ(storage()->store(other)->state, StoreState::Listed);
}

TEST_F(Admin, ReportsAreListedPerStore) {
  // The word 歇業 is not among these arguments, so the listing has to supply it.
  storage()->report("dev", "k03", 2, "", 1700000000, 86400);
  auto r = run(with({"admin", "reports", "--store", "k03"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("k03"), std::string::npos);
  EXPECT_NE(r.out.find("歇業"), std::string::npos);
}

TEST_F(Admin, ImportWritesAllRowsOrNoneAndExportRoundTrips) {
  const auto csv = dir.path() / "in.csv";
  const std::string header =
      "key,name,types,phone,address,county,town,lat,lon,opening_hours,rest_days,url,directions,"
      "cards,state,videos\n";
  std::ofstream(csv) << header
                     << "n1,匯入店,全素,,\"高雄市,左營區\",高雄市,左營區,22.6,120.3,,,,,是,,\n"
                     << "n2,,全素,,,高雄市,,22.6,120.3,,,,,否,,\n";
  const auto before = storage()->storeCount();
  auto bad = run(with({"admin", "import", csv.string()}));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
  // An unchanged count shows that the good row n1 was held back together with n2.
  EXPECT_EQ(storage()->storeCount(), before);

  std::ofstream(csv) << header
                     << "n1,匯入店,全素,,\"高雄市,左營區\",高雄市,左營區,22.6,120.3,,,,,是,,\n";
  EXPECT_EQ(run(with({"admin", "import", csv.string()})).status, 0);
  EXPECT_EQ(storage()->store("n1")->address, "高雄市,左營區");

  const auto exported = dir.path() / "out.csv";
  EXPECT_EQ(run(with({"admin", "export", "--output", exported.string()})).status, 0);
  // This database is never seeded, so its rows can come only from the import: the seeded stores
  // plus n1.
  auto fresh = openDatabase("sqlite:" + (dir.path() / "fresh.db").string())->connect();
  EXPECT_EQ(run({"admin", "import", exported.string(), "--database",
                 "sqlite:" + (dir.path() / "fresh.db").string(), "--data", dir.path().string()})
                .status,
            0);
  EXPECT_EQ(fresh->storeCount(), before + 1);
  EXPECT_TRUE(fresh->store("n1")->cardsAccepted);
}

TEST_F(Admin, SetVersionChangesTheAnswerOfVersion) {
  EXPECT_EQ(run(with({"admin", "set-version", "37"})).status, 0);
  EXPECT_EQ(storage()->setting("android_version"), "37");
  EXPECT_EQ(run(with({"admin", "set-version", "x7"})).status, 2);
  // Kept as a JSON number: no leading zeros.
  EXPECT_EQ(run(with({"admin", "set-version", "0042"})).status, 0);
  EXPECT_EQ(storage()->setting("android_version"), "42");
  // Dropping leading zeros must still leave one digit here, not an empty string.
  EXPECT_EQ(run(with({"admin", "set-version", "0"})).status, 0);
  EXPECT_EQ(storage()->setting("android_version"), "0");
}

}  // namespace
}  // namespace qinghe::server::test
