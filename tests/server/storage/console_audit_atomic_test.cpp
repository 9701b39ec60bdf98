// Every audited console action writes its audit entry in the action's own transaction: when
// the audit entry cannot be written, the action changes nothing (on SQLite and PostgreSQL).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/storage/console_storage.h"
#include "server/storage/open/sql_open.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Audit entries with this reason fail to be written (a trigger of the test raises).
constexpr const char* kRefused = "refused";

void refuseAuditEntries(sql::Connection& c) {
  if (c.dialect() == sql::Dialect::Postgres) {
    c.exec(
        "CREATE FUNCTION refuse_audit() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN RAISE EXCEPTION 'audit entry refused'; END $$");
    c.exec(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log FOR EACH ROW "
        "WHEN (NEW.reason = 'refused') EXECUTE FUNCTION refuse_audit()");
  } else {
    c.exec(
        "CREATE TRIGGER refuse_audit BEFORE INSERT ON audit_log WHEN NEW.reason = 'refused' "
        "BEGIN SELECT RAISE(ABORT, 'audit entry refused'); END");
  }
}

// The rows of `sql` (`columns` text columns each), one line per row.
std::string rowsOf(sql::Connection& c, const std::string& sql, int columns) {
  std::string out;
  auto q = c.prepare(sql);
  while (q->step()) {
    for (int i = 0; i < columns; ++i)
      out += (q->isNull(i) ? std::string("null") : q->text(i)) + "|";
    out += "\n";
  }
  return out;
}

// What an audited action may change, as committed, by part: the stores, their checks, ratings,
// favourites and videos, the operators and the audit log; and the lists of this process.
using State = std::map<std::string, std::string>;

State stateOf(sql::Connection& c, Storage& reader) {
  State out;
  out["stores"] =
      rowsOf(c,
             "SELECT key, name, state, types_json, phone, address, county, town, "
             "CAST(lat AS TEXT), CAST(lon AS TEXT), review_note, CAST(rating_sum AS TEXT), "
             "CAST(rating_count AS TEXT) FROM stores ORDER BY key",
             13);
  out["store checks"] =
      rowsOf(c,
             "SELECT CAST(store_id AS TEXT), CAST(confirmed_at AS TEXT), "
             "CAST(reports_checked_through AS TEXT) FROM store_checks ORDER BY store_id",
             3);
  out["ratings"] = rowsOf(c,
                          "SELECT device, CAST(store_id AS TEXT), CAST(stars AS TEXT) FROM ratings "
                          "ORDER BY device, store_id",
                          3);
  out["favourites"] = rowsOf(
      c, "SELECT device, CAST(store_id AS TEXT) FROM favourites ORDER BY device, store_id", 2);
  out["videos"] =
      rowsOf(c,
             "SELECT CAST(store_id AS TEXT), video_id FROM store_videos ORDER BY store_id, "
             "position",
             2);
  out["operators"] = rowsOf(c,
                            "SELECT name, password_hash, CAST(must_change AS TEXT), "
                            "CAST(password_version AS TEXT) FROM operators ORDER BY name",
                            4);
  out["audit entries"] = rowsOf(c, "SELECT CAST(count(*) AS TEXT) FROM audit_log", 1);
  StoreQuery nearby;
  nearby.originLat = kOriginLat;
  nearby.originLon = kOriginLon;
  nearby.limit = 100;
  const auto page = reader.app().findStores(nearby);
  auto& lists = out["lists"] = std::to_string(page.total);
  for (const auto& row : page.rows)
    lists += " " + row.store.key + "/" + row.store.name + "/" + std::to_string(row.ratingCount);
  return out;
}

// The parts that differ, by name: "" when none.
std::string changed(const State& before, const State& after) {
  std::string out;
  for (const auto& [part, text] : before) {
    if (after.at(part) != text) out += (out.empty() ? "" : ", ") + part;
  }
  return out;
}

struct Fixture {
  TempDir dir;
  std::string url = testDatabaseUrl(dir.path(), "audit.db");
  std::unique_ptr<Database> db = openDatabase(url);
  std::unique_ptr<Storage> writer = db->connect();
  std::unique_ptr<Storage> reader = db->connect();
  std::unique_ptr<sql::Connection> raw;
  std::string proposal;  // a proposed store with a rating and a favourite

  Fixture() {
    writer->maintenance().seed(smallSeed());
    Store s;
    s.name = "待審的店";
    s.types = {"全素"};
    s.county = "高雄市";
    s.town = "左營區";
    s.lat = kOriginLat;
    s.lon = kOriginLon;
    s.createdBy = "proposer";
    proposal = writer->app().propose(s);
    EXPECT_TRUE(writer->app().rate("device-1", proposal, 4, 1700000000));
    EXPECT_TRUE(writer->app().addFavourite("device-1", proposal, 1700000001));
    EXPECT_TRUE(writer->app().report("device-2", "k05", 2, "關了", 1700000002, 1));
    const ActionBy ok{"ada", "setting up", 1700000003};
    EXPECT_TRUE(writer->console().addOperator({"bob", "hash-1", true, 1, 1700000000}, ok));
    EXPECT_TRUE(writer->console().close("k03", ok));
    raw = connectSql(url);
    refuseAuditEntries(*raw);
  }
};

struct Case {
  const char* action;
  // Runs the action by `by` (which names the reason) and tells whether it was done.
  std::function<bool(Fixture&, const ActionBy& by)> run;
};

bool done(const Result<Done>& outcome) {
  return outcome.has_value();
}

const Case kCases[] = {
    {"approve",
     [](Fixture& f, const ActionBy& by) {
       return done(f.writer->console().review(f.proposal, StoreState::Listed, by));
     }},
    {"reject",
     [](Fixture& f, const ActionBy& by) {
       return done(f.writer->console().review(f.proposal, StoreState::Rejected, by));
     }},
    {"merge",
     [](Fixture& f, const ActionBy& by) {
       return done(f.writer->console().merge(f.proposal, "k02", by));
     }},
    {"close",
     [](Fixture& f, const ActionBy& by) { return done(f.writer->console().close("k01", by)); }},
    {"reopen",
     [](Fixture& f, const ActionBy& by) { return done(f.writer->console().reopen("k03", by)); }},
    {"correct",
     [](Fixture& f, const ActionBy& by) {
       Store s = *f.writer->console().store("k04");
       s.name = "改過名字的店";
       s.phone = "07-1234567";
       return done(f.writer->console().correct(s, by));
     }},
    {"confirm",
     [](Fixture& f, const ActionBy& by) { return done(f.writer->console().confirm("k05", by)); }},
    {"import",
     [](Fixture& f, const ActionBy& by) {
       Store changed = *f.writer->console().store("k06");
       changed.name = "匯入改名的店";
       Store added = changed;
       added.key.clear();
       added.name = "匯入的新店";
       return f.writer->console().importStores({changed, added}, by).size() == 2;
     }},
    {"add-operator",
     [](Fixture& f, const ActionBy& by) {
       return f.writer->console().addOperator({"carol", "hash-2", true, 1, by.now}, by).has_value();
     }},
    {"reset-password",
     [](Fixture& f, const ActionBy& by) {
       return f.writer->console().setPassword("bob", "hash-3", true, by).has_value();
     }},
    {"password",
     [](Fixture& f, const ActionBy& by) {
       return f.writer->console().setPassword("bob", "hash-4", false, by).has_value();
     }},
};

// With its audit entry refused the action fails and leaves everything as it was; with any
// other reason the same action is done and changes what the comparison reads.
TEST(ConsoleAuditAtomic, AnActionWhoseAuditEntryFailsChangesNothing) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.action);
    Fixture f;
    const State before = stateOf(*f.raw, *f.reader);
    EXPECT_THROW(c.run(f, {"ada", kRefused, 1700000100}), StorageError);
    EXPECT_EQ(changed(before, stateOf(*f.raw, *f.reader)), "");
    EXPECT_TRUE(c.run(f, {"ada", "checked", 1700000200}));
    EXPECT_NE(changed(before, stateOf(*f.raw, *f.reader)), "");
  }
}

}  // namespace
}  // namespace qinghe::server::test
