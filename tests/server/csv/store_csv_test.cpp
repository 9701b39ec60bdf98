#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <map>
#include <sstream>

#include "server/cli/cli.h"
#include "server/csv/csv.h"
#include "server/csv/store_csv.h"
#include "server/storage/console_storage.h"
#include "server/storage/sqlite/sqlite_db.h"
#include "server/stores/text_rules.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

class StoreCsvFiles : public ::testing::Test {
 protected:
  // One database per name, made on first use.
  std::string url(const std::string& name = "a.db") const {
    auto& made = urls[name];
    if (made.empty()) made = testDatabaseUrl(dir.path(), name);
    return made;
  }
  CommandRun admin(std::vector<std::string> args, const std::string& db = "a.db") const {
    args.insert(args.begin(), "admin");
    args.insert(args.end(), {"--database", url(db), "--data", dir.path().string()});
    return runServerCommand(args);
  }
  std::string file(const std::string& name) const { return (dir.path() / name).string(); }
  std::string read(const std::string& name) const {
    std::ostringstream text;
    text << std::ifstream(file(name), std::ios::binary).rdbuf();
    return text.str();
  }
  TempDir dir;
  mutable std::map<std::string, std::string> urls;
};

std::string header() {
  return csvLine(storeCsvColumns());
}

// A row of every column that imports cleanly, with `cells` put in by index, cut or padded to
// `fields` fields.
std::string row(const std::string& key, const std::map<std::size_t, std::string>& cells = {},
                std::size_t fields = 20) {
  std::vector<std::string> f = {key,
                                "店" + key,
                                "全素|中式",
                                "07-5550000",
                                "高雄市左營區",
                                "高雄市",
                                "左營區",
                                "22.6",
                                "120.3",
                                "11:00-20:00",
                                "週一",
                                "",
                                "",
                                "是",
                                "listed",
                                "",
                                "2024-01-02 03:04:05",
                                "",
                                "否",
                                ""};
  for (const auto& [at, cell] : cells)
    f[at] = cell;
  f.resize(fields, "x");
  return csvLine(f);
}

std::string fillers(const std::string& prefix, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += row(prefix + std::to_string(i));
  return out;
}

// Every fault of a file is reported once, in the order of its lines, with the line the record
// starts on (quoted line breaks, blank lines and CRLF counted), the faults of a row in column
// order; a repeated key is found however far back its first row is, after the leading ' is
// dropped, and a row of the wrong width claims no key. Then nothing is written.
TEST_F(StoreCsvFiles, ImportReportsEveryFaultInLineOrder) {
  std::string text = header();                                        // line 1
  text += row("dup1");                                                // 2
  text += row("dup2", {{12, "出口\n右轉"}});                          // 3-4
  text += fillers("f", 1500);                                         // 5-1504
  text += "\n";                                                       // 1505
  text += row("ghost", {}, 19);                                       // 1506
  text += row("dup1");                                                // 1507
  text += row("dup2", {{7, "91"}, {13, "maybe"}});                    // 1508
  text += row("ghost");                                               // 1509
  text += row("bad key!");                                            // 1510
  text += row("bad key!", {{5, " "}});                                // 1511
  text += row("", {{1, ""}});                                         // 1512
  text += row("");                                                    // 1513
  std::string crlf = row("crlf");                                     // 1514, ended by CRLF
  text += crlf.insert(crlf.size() - 1, "\r");                         //
  text += fillers("g", 1000);                                         // 1515-2514
  text += row("dup1", {{16, "2024-02-30 00:00:00"}, {18, "maybe"}});  // 2515
  text += row("u1", {{1, "\xff店"}, {14, "gone"}, {17, "dev\x01"}});  // 2516
  text += row("'f7");                                                 // 2517
  text += row("dup2", {}, 21);                                        // 2518
  text += row("f1499", {{8, "181"}});                                 // 2519
  text += row("f0", {{6, "'=左營區"}});                               // 2520
  std::ofstream(file("faults.csv"), std::ios::binary) << text;

  const auto r = admin({"import", file("faults.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::vector<std::string> expected = {
      "1506: expected 20 fields, found 19",
      "1507: key repeats an earlier row",
      "1508: key repeats an earlier row; lat must be decimal degrees within ±90; cards must be "
      "是 or 否",
      "1510: key must be letters, digits, \"_\" or \"-\" (at most 64)",
      "1511: key must be letters, digits, \"_\" or \"-\" (at most 64); key repeats an earlier "
      "row; county is empty",
      "1512: name is empty",
      "2515: key repeats an earlier row; created_at must be YYYY-MM-DD HH:MM:SS (Taiwan time); "
      "owner must be 是 or 否",
      "2516: a field is not valid UTF-8; state must be listed, proposed, rejected or closed; "
      "created_by must be a device id (printable ASCII, at most 128)",
      "2517: key repeats an earlier row",
      "2518: expected 20 fields, found 21",
      "2519: key repeats an earlier row; lon must be decimal degrees within ±180",
      "2520: key repeats an earlier row"};
  std::string err;
  for (const auto& e : expected)
    err += file("faults.csv") + ": line " + e + "\n";
  EXPECT_EQ(r.err, err + "nothing was imported\n");
  EXPECT_EQ(openDatabase(url())->connect()->maintenance().storeCount(), 0);
}

// A file whose text is not CSV reports the first place where it stops being CSV, and only that.
TEST_F(StoreCsvFiles, ImportOfTextThatIsNotCsvReportsWhereItBreaks) {
  const struct {
    std::string tail;
    std::string error;
  } cases[] = {{"a\"b,\n", "line 3: a quote inside an unquoted field"},
               {"\"a\"b,\n", "line 3: text after a closing quote"},
               {"\"open,\n\n", "line 3: a quoted field is not closed"}};
  for (const auto& c : cases) {
    std::ofstream(file("bad.csv"), std::ios::binary) << header() << row("k1") << c.tail;
    const auto r = admin({"import", file("bad.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, file("bad.csv") + ": " + c.error + "\nnothing was imported\n") << c.tail;
  }
}

// The reader gives each record with the line it starts on, whatever the records before it held:
// blank lines (also CRLF and a lone CR) are skipped but counted, "" is a record of one empty
// field, a byte order mark is dropped.
TEST(CsvReaderRecords, EachRecordWithItsLine) {
  CsvReader reader(
      "\xEF\xBB\xBF"
      "a,b,\"c\nd\"\r\n\r\n\n\"\"\r\rx,\"y\"\"\",\nlast");
  CsvRecord record;
  const std::vector<std::pair<int, std::vector<std::string>>> expected = {
      {1, {"a", "b", "c\nd"}}, {5, {""}}, {7, {"x", "y\"", ""}}, {8, {"last"}}};
  for (const auto& [line, fields] : expected) {
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(record.line, line);
    EXPECT_EQ(record.fields, fields);
  }
  EXPECT_FALSE(reader.next(record));
  EXPECT_FALSE(reader.error());
  EXPECT_FALSE(reader.next(record));

  CsvReader broken("a\n\"b\nc\"d\n");
  ASSERT_TRUE(broken.next(record));
  EXPECT_FALSE(broken.next(record));
  EXPECT_EQ(broken.error(), "line 3: text after a closing quote");
  EXPECT_FALSE(broken.next(record));
}

// `text` as a field of that kind may hold it: tabs become spaces, and so do line breaks outside
// free text.
std::string fitted(TextField field, std::string text) {
  for (auto& c : text) {
    if (c == '\t' || (!ruleOf(field).lineBreaks && (c == '\r' || c == '\n'))) c = ' ';
  }
  return text;
}

// Stores with every kind of text a cell can hold and the import takes: formula leaders (also
// full width), quotes, commas, line breaks, a leading ', CJK and emoji, positions that need all
// their digits.
std::vector<Store> awkwardStores(int count) {
  static const char* kText[] = {"=1+1",  "+886-7-1234567", "-1",       "@SUM(A1)", "\tx",
                                "\r\nx", "'週一",          "''",       "＝１",     "＋886",
                                "－",    "＠店",           "a,b",      "\"q\"",    "多\n行",
                                "素食🌱", "plain",          " spaced ", ""};
  constexpr int kTexts = sizeof kText / sizeof *kText;
  static const double kDegrees[] = {22.123456789012345, -0.1, 0.1 + 0.2,           1e-7,
                                    89.99999999999999,  -90,  -45.000000000000014, 0};
  std::vector<Store> out;
  for (int i = 0; i < count; ++i) {
    const auto text = [&](int salt, TextField field) {
      return fitted(field, kText[(i * 7 + salt) % kTexts]);
    };
    Store s;
    s.key = "r" + std::to_string(i) + (i % 3 ? "_x" : "-y");
    s.name = text(0, TextField::Name) + "店" + std::to_string(i);
    if (i % 5) s.types = {"全素", text(1, TextField::Type) + "中式"};
    s.phone = text(2, TextField::Phone);
    s.address = text(3, TextField::Address) + "高雄市";
    s.county = i % 2 ? "高雄市" : "=臺北市";
    s.town = text(4, TextField::Town);
    s.lat = kDegrees[i % 8] * (i % 4 ? 1 : -1);
    s.lon = kDegrees[(i / 8) % 8] * 1.5 + (i % 7 == 0 ? 0 : 1e-13 * i);
    s.openingHours = text(5, TextField::OpeningHours);
    s.restDays = text(6, TextField::RestDays);
    if (i % 4) s.url = (i % 3 ? "https://例.tw/" : "HTTP://x.tw/,\"'=") + std::to_string(i);
    s.directions = text(8, TextField::Directions);
    s.cardsAccepted = i % 2;
    s.ownerProposed = i % 3 == 0;
    s.createdBy = i % 4 ? "device-" + std::to_string(i % 17) : "";
    s.createdAt = 1500000000 + i * 7919LL;
    s.state = i % 3 == 0   ? StoreState::Listed
              : i % 3 == 1 ? StoreState::Proposed
                           : StoreState::Rejected;
    s.reviewNote = text(9, TextField::ReviewNote) + text(10, TextField::ReviewNote);
    if (i % 6 == 0) s.videoIds = {"v" + std::to_string(i), "-w" + std::to_string(i)};
    out.push_back(std::move(s));
  }
  return out;
}

void expectSameStore(const Store& a, const Store& b) {
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.types, b.types);
  EXPECT_EQ(a.phone, b.phone);
  EXPECT_EQ(a.address, b.address);
  EXPECT_EQ(a.county, b.county);
  EXPECT_EQ(a.town, b.town);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a.lat), std::bit_cast<std::uint64_t>(b.lat)) << a.lat;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a.lon), std::bit_cast<std::uint64_t>(b.lon)) << a.lon;
  EXPECT_EQ(a.openingHours, b.openingHours);
  EXPECT_EQ(a.restDays, b.restDays);
  EXPECT_EQ(a.url, b.url);
  EXPECT_EQ(a.directions, b.directions);
  EXPECT_EQ(a.cardsAccepted, b.cardsAccepted);
  EXPECT_EQ(a.ownerProposed, b.ownerProposed);
  EXPECT_EQ(a.createdBy, b.createdBy);
  EXPECT_EQ(a.createdAt, b.createdAt);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.reviewNote, b.reviewNote);
  EXPECT_EQ(a.videoIds, b.videoIds);
}

// Export of a few thousand stores, imported into a fresh database, gives every field back
// exactly; the export of that database is the same file, which is also what writeStoreCsv
// gives and what standard output gets.
TEST_F(StoreCsvFiles, ExportAndImportOfThousandsOfStoresRoundTrip) {
  const auto stores = awkwardStores(3000);
  openDatabase(url())->connect()->console().importStores(stores, testOperator());
  ASSERT_EQ(admin({"export", "--output", file("a.csv")}).status, 0);
  const std::string exported = read("a.csv");
  const auto before = openDatabase(url())->connect()->maintenance().allStores(std::nullopt);
  ASSERT_EQ(before.size(), stores.size());
  EXPECT_TRUE(exported == writeStoreCsv(before)) << "writeStoreCsv differs from the export";
  const auto toStdout = admin({"export"});
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_TRUE(toStdout.out == exported) << "standard output differs from the file";

  const auto imported = admin({"import", file("a.csv")}, "b.db");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "imported 3000 stores from " + file("a.csv") + "\n");
  const auto after = openDatabase(url("b.db"))->connect()->maintenance().allStores(std::nullopt);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].store.key);
    expectSameStore(after[i].store, before[i].store);
  }
  ASSERT_EQ(admin({"export", "--output", file("b.csv")}, "b.db").status, 0);
  EXPECT_TRUE(read("b.csv") == exported) << "the second export differs";
}

// Text that the bulk load of a database must escape exactly: tabs, line breaks, backslashes
// (also before the letters of its escapes and before a dot, its end of data), and any
// Unicode, written in every text field of a store, its types and videos.
const std::vector<std::string>& loadedTexts() {
  static const std::vector<std::string> kTexts = {
      "a\tb",     "tab\there",  "\\N",           "\\",
      "\\.",      "end\\",      "\\t\\n\\r\\\\", "\r\n\r",
      "\n\\.\n",  "\\x41\\101", "\\N\t\\N",      "\x01\x1f\x7f\x0b\x0c",
      "素食🌱店",  "e\u0301 é",  "\u2028\u2029",  "𝌆\U0001F600",
      "\uFEFF前", "",
  };
  return kTexts;
}

std::vector<Store> loadedStores(int count, const std::string& suffix) {
  std::vector<Store> out = awkwardStores(count);
  const auto& texts = loadedTexts();
  for (std::size_t i = 0; i < out.size(); ++i) {
    Store& s = out[i];
    const std::string& t = texts[i % texts.size()];
    for (auto field : {&Store::name, &Store::phone, &Store::address, &Store::county, &Store::town,
                       &Store::openingHours, &Store::restDays, &Store::url, &Store::directions,
                       &Store::createdBy, &Store::reviewNote})
      s.*field += t + suffix;
    s.types.push_back(t + "類");
    s.videoIds.push_back(t + "v");
  }
  return out;
}

// Stores whose text holds what a bulk load escapes are written and read back byte for byte, by
// both imports: into an empty database and over the same stores renamed.
TEST_F(StoreCsvFiles, ImportsWriteAwkwardTextExactly) {
  auto storage = openDatabase(url())->connect();
  const auto first = loadedStores(700, "");
  storage->console().importStores(first, testOperator());
  const auto second = loadedStores(700, "\t\\改");
  const auto keys = storage->console().importStores(second, {"ada\t\\", "理由\n\\.", 1700000000});
  ASSERT_EQ(keys.size(), second.size());
  const auto rows = storage->maintenance().allStores(std::nullopt);
  ASSERT_EQ(rows.size(), second.size());
  std::map<std::string, const Store*> byKey;
  for (const auto& s : second)
    byKey[s.key] = &s;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.store.key);
    ASSERT_TRUE(byKey.count(row.store.key));
    expectSameStore(row.store, *byKey[row.store.key]);
  }
  AuditQuery newest;
  newest.limit = 2;
  const auto log = storage->console().audit(newest).rows;
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].operatorName, "ada\t\\");
  EXPECT_EQ(log[1].reason, "理由\n\\.");
  EXPECT_EQ(log[1].storeKey, keys.back());
}

// Takes the first `room` bytes, then refuses every write; counts the bytes it was offered.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(std::size_t room) : room_(room) {}
  std::size_t offered = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    offered += static_cast<std::size_t>(n);
    if (offered > room_) return 0;
    return n;
  }
  int_type overflow(int_type c) override {
    return xsputn(nullptr, 1) == 1 ? traits_type::not_eof(c) : traits_type::eof();
  }

 private:
  std::size_t room_;
};

// The export is written as the stores are read: a write that fails ends it, and nothing more is
// offered to the output after the block that failed.
TEST_F(StoreCsvFiles, ExportStopsAtTheFirstWriteThatFails) {
  openDatabase(url())->connect()->console().importStores(awkwardStores(3000), testOperator());
  const std::size_t whole = admin({"export"}).out.size();
  ASSERT_GT(whole, 500000u);
  FullBuffer full(100000);
  std::ostream out(&full);
  std::ostringstream err;
  EXPECT_EQ(runCommandLine({"admin", "export", "--database", url(), "--data", dir.path().string()},
                           out, err),
            1);
  EXPECT_EQ(err.str(), "cannot write the export to standard output\n");
  EXPECT_LE(full.offered, 100000u + 2 * 65536u);
}

// A bulk write gives the connection its page cache back, so a long-lived connection does not keep
// the memory of one large import.
TEST(BulkWrite, RaisesThePageCacheForItsLifeOnly) {
  TempDir dir;
  sqlite::Connection c((dir.path() / "c.db").string());
  const auto cacheSize = [&c] {
    auto q = c.prepare("PRAGMA cache_size");
    return q->step() ? q->integer(0) : 0;
  };
  const auto before = cacheSize();
  {
    sqlite::BulkWrite bulk(c);
    EXPECT_LE(cacheSize(), -100000);  // KiB
  }
  EXPECT_EQ(cacheSize(), before);
}

TEST(StoreCsv, BadRowsAreReportedWithTheirLineNumbers) {
  std::string header =
      "key,name,types,phone,address,county,town,lat,lon,opening_hours,rest_days,url,directions,"
      "cards,state,videos\n";
  std::string text = header + "a1,好店,全素|中式,07,addr,高雄市,左營區,22.6,120.3,,,,,是,,v1|v2\n" +
                     ",,全素,,,高雄市,,22.6,120.3,,,,,否,,\n" +
                     "a3,店,,,,高雄市,,999,120.3,,,,,maybe,gone,\n";
  auto read = readStoreCsv(text, 0);
  ASSERT_EQ(read.errors.size(), 2u);
  EXPECT_EQ(read.errors[0].rfind("line 3: name is empty", 0), 0u) << read.errors[0];
  EXPECT_EQ(read.errors[1].rfind("line 4:", 0), 0u);
  EXPECT_NE(read.errors[1].find("lat"), std::string::npos);
  EXPECT_NE(read.errors[1].find("cards"), std::string::npos);
  EXPECT_NE(read.errors[1].find("state"), std::string::npos);
  ASSERT_EQ(read.stores.size(), 1u);
  EXPECT_EQ(read.stores[0].types, (std::vector<std::string>{"全素", "中式"}));
  EXPECT_TRUE(read.stores[0].cardsAccepted);
  EXPECT_EQ(readStoreCsv("name,key\n", 0).errors.size(), 1u);
}

}  // namespace
}  // namespace qinghe::server::test
