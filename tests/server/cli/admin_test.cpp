/*
 * Runs the admin subcommands in-process against a database in a temporary folder and checks their
 * exit status, their output and what they leave stored. The fixture seeds the stores, with()
 * points a command at that database, and storage() opens a separate connection to prepare
 * proposals or to read back results. In these cases status 2 answers a badly formed command and
 * status 1 one that was understood but could not be carried out. Only the terminal test starts the
 * real server program, because escaping there depends on what standard output is.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "server/cli/cli.h"
#include "server/console/console.h"
#include "server/csv/csv.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

CommandRun run(const std::vector<std::string>& args) {
  return runServerCommand(args);
}

class Admin : public ::testing::Test {
 protected:
  // The body runs after dir and url_ are initialised, so the database file already has a folder
  // when it is opened. Each test gets its own freshly seeded copy.
  Admin() {
    auto db = openDatabase(url());
    db->connect()->maintenance().seed(smallSeed());
  }
  std::string url() const { return url_; }
  // The options go after the subcommand and its own arguments. Tests that target another database
  // build their argument list by hand instead.
  std::vector<std::string> with(std::vector<std::string> args) const {
    args.insert(args.end(), {"--database", url(), "--data", dir.path().string()});
    return args;
  }
  // Every call opens a new connection, so a check reads what the command really stored. The
  // Database object is a temporary that is gone when this returns, and the Storage has to work
  // without it.
  std::unique_ptr<Storage> storage() { return openDatabase(url())->connect(); }
  TempDir dir;
  // The initialiser reads dir, so dir must stay declared above this member.
  std::string url_ = testDatabaseUrl(dir.path(), "admin.db");
};

// Three proposals separate the rules: the first matches k01 by folded name and short distance, the
// second matches k02 by phone alone, and the third has k01's name but lies too far away to count.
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
  Store farAway = sameName;
  // The offset comes on top of the copied one: 0.0105 degrees of latitude from k01 in total, or
  // roughly 1.2 km.
  farAway.lat += 0.01;  // over a kilometre away: not a duplicate by name
  farAway.name = "測試素食1號店";
  auto s = storage();
  const std::string a = s->app().propose(sameName);
  const std::string b = s->app().propose(samePhone);
  const std::string c = s->app().propose(farAway);
  auto r = run(with({"admin", "proposals"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // Cuts one proposal's part out of the listing, from its key and two spaces up to the next line
  // that begins with "s", as proposal keys do. Without this a duplicate reported for a neighbour
  // could satisfy the check. A key that is not listed makes substr throw, which fails the test.
  const auto blockOf = [&](const std::string& key) {
    auto start = r.out.find(key + "  ");
    auto end = r.out.find("\ns", start + 1);
    return r.out.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  EXPECT_NE(blockOf(a).find("likely duplicate: k01"), std::string::npos) << r.out;
  EXPECT_NE(blockOf(b).find("likely duplicate: k02"), std::string::npos) << r.out;
  EXPECT_NE(blockOf(b).find("same phone"), std::string::npos);
  EXPECT_EQ(blockOf(c).find("likely duplicate"), std::string::npos) << blockOf(c);
}

TEST_F(Admin, ApproveAndRejectActOnProposalsOnly) {
  Store p;
  p.name = "待審";
  p.county = "高雄市";
  const std::string key = storage()->app().propose(p);
  EXPECT_EQ(run(with({"admin", "reject", key})).status, 2);  // a reason is required
  EXPECT_EQ(run(with({"admin", "reject", key, "--reason", "重複"})).status, 0);
  EXPECT_EQ(storage()->console().store(key)->state, StoreState::Rejected);
  EXPECT_EQ(storage()->console().store(key)->reviewNote, "重複");
  // The rejection above moved the store out of the proposed state, so approving it now is an error
  // of state (1), not of usage (2). The seeded k01 is refused in the same way.
  EXPECT_EQ(run(with({"admin", "approve", key})).status, 1);  // no longer a proposal
  EXPECT_EQ(run(with({"admin", "approve", "k01"})).status, 1);
  // The same details can be proposed again after a rejection, and the new key can be approved
  // although the old one could not.
  const std::string other = storage()->app().propose(p);
  EXPECT_EQ(run(with({"admin", "approve", other})).status, 0);
  EXPECT_EQ(storage()->console().store(other)->state, StoreState::Listed);
}

TEST_F(Admin, ReportsAreListedPerStore) {
  // The report is of kind 2, which the listing must show as the word 歇業.
  storage()->app().report("dev", "k03", 2, "", 1700000000, 86400);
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
  // The second data row has no name. The temporary stream closes at the end of the statement, so
  // the file is complete before the command reads it.
  std::ofstream(csv) << header
                     << "n1,匯入店,全素,,\"高雄市,左營區\",高雄市,左營區,22.6,120.3,,,,,是,,\n"
                     << "n2,,全素,,,高雄市,,22.6,120.3,,,,,否,,\n";
  const auto before = storage()->maintenance().storeCount();
  auto bad = run(with({"admin", "import", csv.string()}));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
  // Row n1 was valid and came first, yet it must not be stored either.
  EXPECT_EQ(storage()->maintenance().storeCount(), before);

  std::ofstream(csv) << header
                     << "n1,匯入店,全素,,\"高雄市,左營區\",高雄市,左營區,22.6,120.3,,,,,是,,\n";
  EXPECT_EQ(run(with({"admin", "import", csv.string()})).status, 0);
  // The quoted comma belongs to the address and does not split the cell.
  EXPECT_EQ(storage()->console().store("n1")->address, "高雄市,左營區");

  const auto exported = dir.path() / "out.csv";
  EXPECT_EQ(run(with({"admin", "export", "--output", exported.string()})).status, 0);
  const std::string freshUrl = testDatabaseUrl(dir.path(), "fresh.db");
  auto fresh = openDatabase(freshUrl)->connect();
  EXPECT_EQ(run({"admin", "import", exported.string(), "--database", freshUrl, "--data",
                 dir.path().string()})
                .status,
            0);
  // The export held the seeded stores plus n1, hence one more than before.
  EXPECT_EQ(fresh->maintenance().storeCount(), before + 1);
  EXPECT_TRUE(fresh->console().store("n1")->cardsAccepted);
}

// Every field of a store, as text, to compare stores whole.
std::vector<std::string> fieldsOf(const Store& s) {
  // The separator follows each item, so the lists {"ab"} and {"a", "b"} give different text, and
  // so do an empty list and a list of one empty string.
  auto joined = [](const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items)
      out += i + '\x1f';
    return out;
  };
  char position[64];
  // %a prints a double in hexadecimal without rounding, so a difference in the last bit still
  // shows.
  std::snprintf(position, sizeof position, "%a %a", s.lat, s.lon);
  // A field missing from this list is not compared, so a new field of Store has to be added here
  // for the round trip to cover it.
  return {s.key,
          s.name,
          joined(s.types),
          s.phone,
          s.address,
          s.county,
          s.town,
          position,
          s.openingHours,
          s.restDays,
          s.url,
          s.directions,
          s.cardsAccepted ? "cards" : "",
          s.ownerProposed ? "owner" : "",
          s.createdBy,
          std::to_string(s.createdAt),
          toText(s.state),
          s.reviewNote,
          joined(s.videoIds)};
}

// Export then import into a fresh database gives back every field of every store exactly, and no
// exported cell starts as a spreadsheet formula would.
TEST_F(Admin, ExportThenImportCarriesEveryFieldExactly) {
  // The values put formula characters, an apostrophe, a line break and a full-width equals sign at
  // the start of cells, where the export has to alter them and the import has to undo it. The
  // coordinates have more digits than a short decimal form would keep.
  Store p;
  p.name = "=HYPERLINK(\"http://x\",\"店\")";
  p.types = {"全素", "-中式"};
  p.phone = "+886-7-1234567";
  p.address = "-1+1";
  p.county = "高雄市";
  p.town = "@左營區";
  p.lat = 22.123456789012345;
  p.lon = 120.98765432109876;
  p.openingHours = "\r\n11-20";
  p.restDays = "'週一";
  p.url = "https://example.com/=1+1";
  p.directions = "＝1+1";
  p.ownerProposed = true;
  p.createdBy = "device-77";
  p.createdAt = 1700000123;
  {
    auto s = storage();
    const std::string key = s->app().propose(p);
    // The note combines a leading apostrophe, a comma, quotes and a line break, so escaping and
    // CSV quoting must work together.
    ASSERT_EQ(
        s->console().review(key, StoreState::Rejected, testOperator("'重複, \"同店\"\n第二行")),
        kDone);
    // A second copy stays unreviewed, so the export carries a rejected store and a pending one.
    s->app().propose(p);
  }
  const auto exported = dir.path() / "all.csv";
  ASSERT_EQ(run(with({"admin", "export", "--output", exported.string()})).status, 0);
  std::ostringstream text;
  text << std::ifstream(exported, std::ios::binary).rdbuf();
  const auto parsed = parseCsv(text.str());
  ASSERT_FALSE(parsed.error);
  // Record 0 is the header.
  for (std::size_t r = 1; r < parsed.records.size(); ++r) {
    for (const auto& cell : parsed.records[r].fields) {
      if (cell.empty()) continue;
      EXPECT_EQ(std::string("=+-@\t\r").find(cell[0]), std::string::npos) << cell;
      // rfind with position 0 matches only at the start. The full-width sign takes several bytes,
      // so the single-character search above cannot find it.
      EXPECT_NE(cell.rfind("＝", 0), 0u) << cell;
    }
  }
  const std::string freshUrl = testDatabaseUrl(dir.path(), "fresh.db");
  const auto imported = run({"admin", "import", exported.string(), "--database", freshUrl, "--data",
                             dir.path().string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const auto before = storage()->maintenance().allStores(std::nullopt);
  const auto after = openDatabase(freshUrl)->connect()->maintenance().allStores(std::nullopt);
  // The loop below indexes both lists by the same i, so a difference in size has to stop the test
  // here.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(fieldsOf(after[i].store), fieldsOf(before[i].store));

  // A file of the base columns replaces a store's data and keeps its record fields.
  const std::string key = before.back().store.key;
  const auto old = dir.path() / "old.csv";
  // The header has no columns for the creation time, the creator or the owner flag. The key
  // already exists in the fresh database, so this import updates that store and must leave those
  // three as they were.
  std::ofstream(old) << "key,name,types,phone,address,county,town,lat,lon,opening_hours,"
                        "rest_days,url,directions,cards,state,videos\n"
                     << key << ",改名,全素,,,高雄市,左營區,22.6,120.3,,,,,否,proposed,\n";
  ASSERT_EQ(
      run({"admin", "import", old.string(), "--database", freshUrl, "--data", dir.path().string()})
          .status,
      0);
  const auto renamed = openDatabase(freshUrl)->connect()->console().store(key);
  EXPECT_EQ(renamed->name, "改名");
  EXPECT_EQ(renamed->createdAt, 1700000123);
  EXPECT_EQ(renamed->createdBy, "device-77");
  EXPECT_TRUE(renamed->ownerProposed);
}

// A write that fails, to a file or to standard output, is reported and exits 1.
TEST_F(Admin, ExportThatCannotBeWrittenFails) {
  std::ostringstream err;
  std::ostream broken(nullptr);  // every write fails
  EXPECT_EQ(runCommandLine(with({"admin", "export"}), broken, err), 1);
  EXPECT_NE(err.str().find("standard output"), std::string::npos) << err.str();
  // /dev/full can be opened but refuses the data with "no space left", while the second path
  // cannot be opened because its folders do not exist. Both must end in the same kind of message.
  for (const std::string& file :
       {std::string("/dev/full"), (dir.path() / "no" / "such" / "dir.csv").string()}) {
    auto r = run(with({"admin", "export", "--output", file}));
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_NE(r.err.find("cannot write " + file + ": "), std::string::npos) << r.err;
  }
}

// Text from devices goes to the operator's terminal with its control characters escaped.
TEST_F(Admin, ProposalsAndReportsEscapeControlCharacters) {
  Store p;
  // The name holds an escape sequence that clears the screen, a line feed, and U+009B, a control
  // character that takes two bytes in UTF-8.
  p.name = "店\x1b[2J\n假\xc2\x9b";
  p.county = "高雄市";
  p.createdBy = "dev";
  const std::string key = storage()->app().propose(p);
  // U+202E reverses the direction of the text after it. The final backslash checks that the escape
  // character is itself escaped.
  storage()->app().report("dev", key, 1, "\a備註\xe2\x80\xae反\\", 1700000000, 86400);
  const auto proposals = run(with({"admin", "proposals"}));
  const auto reports = run(with({"admin", "reports"}));
  for (const auto& r : {proposals, reports}) {
    for (const char raw : {'\x1b', '\a'})
      EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xe2\x80\xae"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
  }
  EXPECT_NE(proposals.out.find("店\\x1B[2J\\x0A假\\u009B"), std::string::npos) << proposals.out;
  EXPECT_NE(reports.out.find("\"\\x07備註\\u202E反\\\\\""), std::string::npos) << reports.out;
}

// Everything the program `qinghe-server ARGS` writes to its standard output, which is a terminal
// (raw, so that line feeds stay as they are) when `onTerminal`, else a pipe.
std::string outputOfServer(std::vector<std::string> args, bool onTerminal) {
  args.insert(args.begin(), QINGHE_SERVER_BINARY);
  // The pointers refer into the strings of args, which must not change from here until execv.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int reading = -1;
  pid_t pid = -1;
  if (onTerminal) {
    termios raw{};
    cfmakeraw(&raw);
    // The child gets the terminal as its standard input, output and error, and the parent reads
    // the other end.
    pid = forkpty(&reading, nullptr, &raw, nullptr);
  } else {
    int ends[2];
    if (pipe(ends) != 0) return "";
    pid = fork();
    if (pid == 0) dup2(ends[1], STDOUT_FILENO);
    // Parent and child both close this end. If the parent kept it open, read would never report
    // the end of the output.
    close(ends[1]);
    reading = ends[0];
  }
  if (pid == 0) {
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves the copied test process without running its exit
    // handlers, and 127 fails the status check below.
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(reading, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a terminal's reader gets EIO once the program has ended
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(reading);
  int status = 0;
  // Waiting comes after reading to the end, because a child blocked on a full pipe would never
  // exit.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return out;
}

// User text goes to an operator's terminal with its control characters escaped; to a pipe or a
// file the export stays byte for byte the CSV.
TEST_F(Admin, ExportToATerminalEscapesControlCharacters) {
  Store p;
  // The literal is split because a hexadecimal escape takes in every hex digit that follows, so
  // the 2 would otherwise join \x9b.
  p.name =
      "店\x1b]0;標題\a\xc2\x9b"
      "2J\\";
  p.county = "高雄市";
  p.directions = "第一行\r\n第二行";
  p.createdBy = "dev";
  const std::string key = storage()->app().propose(p);
  const auto file = dir.path() / "all.csv";
  ASSERT_EQ(run(with({"admin", "export", "--output", file.string()})).status, 0);
  std::ostringstream written;
  written << std::ifstream(file, std::ios::binary).rdbuf();
  const std::string exact = written.str();
  // Makes sure the file holds the raw escape sequence, without which the comparisons below would
  // prove little.
  ASSERT_NE(exact.find("\x1b]0;"), std::string::npos);

  EXPECT_TRUE(outputOfServer(with({"admin", "export"}), false) == exact);
  const std::string shown = outputOfServer(with({"admin", "export"}), true);
  // The terminal is raw and adds no carriage returns, so one found here would come from the
  // program.
  for (const char raw : {'\x1b', '\a', '\r'})
    EXPECT_EQ(shown.find(raw), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos) << shown;
  EXPECT_NE(shown.find(key + ",店\\x1B]0;標題\\x07\\u009B2J\\\\,"), std::string::npos) << shown;
  // Of the CR LF pair only the carriage return is escaped. The line feed still breaks the line.
  EXPECT_NE(shown.find("第一行\\x0D\n第二行"), std::string::npos) << shown;
  // As many lines as the CSV: only the line feeds are kept.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'),
            std::count(exact.begin(), exact.end(), '\n'));
}

TEST_F(Admin, SetVersionChangesTheAnswerOfVersion) {
  // The steps store 37, refuse x7, store 0042 as 42 and then store 0, which must not vanish when
  // leading zeros are dropped.
  EXPECT_EQ(run(with({"admin", "set-version", "37"})).status, 0);
  EXPECT_EQ(storage()->app().setting("android_version"), "37");
  EXPECT_EQ(run(with({"admin", "set-version", "x7"})).status, 2);
  // Kept as a JSON number: no leading zeros.
  EXPECT_EQ(run(with({"admin", "set-version", "0042"})).status, 0);
  EXPECT_EQ(storage()->app().setting("android_version"), "42");
  EXPECT_EQ(run(with({"admin", "set-version", "0"})).status, 0);
  EXPECT_EQ(storage()->app().setting("android_version"), "0");
  // Each change is in the audit log, the refused one not.
  const auto log = storage()->console().audit({"set-version", std::nullopt, std::nullopt, 10}).rows;
  ASSERT_EQ(log.size(), 3u);
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].action, "set-version");
    EXPECT_EQ(log[i].operatorName, kCommandLineOperator);
    // The log lists the newest entry first, so the values come back in reverse order: 0, 42, 37.
    EXPECT_EQ(log[i].detail, (std::vector<std::string>{"0", "42", "37"})[i]);
  }
}

}  // namespace
}  // namespace qinghe::server::test
