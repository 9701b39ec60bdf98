/*
 * Exercises the import of stores from CSV, mostly end to end: a fixture seeds a database, writes a
 * file, runs the admin import command and then looks at the exit status, the messages and the
 * stored rows. goodRow() gives a row that imports, and the tests overwrite single cells to reach a
 * limit or step past it. A rejected file must leave the database as it was, so those tests compare
 * the store count before and after. The last test skips the command and database and calls the CSV
 * reader and writer directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "server/csv/csv.h"
#include "server/csv/store_csv.h"
#include "server/stores/taiwan_time.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// A database of the small seed and a CSV file to import into it with `admin import`.
class StoreCsvImport : public ::testing::Test {
 protected:
  // Needs dir and url_ ready. They are, since members are initialised before the constructor body,
  // and dir is declared ahead of url_, which is built from its path.
  StoreCsvImport() { openDatabase(url())->connect()->maintenance().seed(smallSeed()); }
  std::string url() const { return url_; }
  std::unique_ptr<Storage> storage() { return openDatabase(url())->connect(); }
  // Writes the header of every column and `rows`, then imports the file.
  CommandRun import(const std::vector<std::vector<std::string>>& rows) {
    const auto file = dir.path() / "in.csv";
    // Binary mode keeps the line endings as csvLine() wrote them, so the bytes in the file are
    // those the test chose on every platform.
    std::ofstream out(file, std::ios::binary);
    out << csvLine(storeCsvColumns());
    for (const auto& row : rows)
      out << csvLine(row);
    // Closing flushes the rows to disk, which must happen before the command opens the file.
    out.close();
    return runServerCommand(
        {"admin", "import", file.string(), "--database", url(), "--data", dir.path().string()});
  }
  TempDir dir;
  std::string url_ = testDatabaseUrl(dir.path(), "import.db");
};

// Positions of cells in a row, which must match the order of storeCsvColumns(). The numbers skip
// the columns that no test addresses by name. 16 and 17, the creation time and the creator, are
// written as plain numbers where they are used.
enum Column {
  kKey = 0,
  kName = 1,
  kTypes = 2,
  kPhone = 3,
  kAddress = 4,
  kCounty = 5,
  kTown = 6,
  kLat = 7,
  kLon = 8,
  kOpeningHours = 9,
  kRestDays = 10,
  kUrl = 11,
  kDirections = 12,
  kVideos = 15,
  kReviewNote = 19,
};

// `piece` `times` over.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// A row that imports: key, name, types, phone, address, county, town, lat, lon, ... in the
// order of storeCsvColumns().
std::vector<std::string> goodRow(const std::string& key) {
  // There are 20 cells, one for each column. Those at 15 to 17 and at 19 are empty: videos,
  // creation time, creator and review note.
  return {key,  "匯入店", "全素", "07-5550000", "高雄市左營區", "高雄市", "左營區", "22.6", "120.3",
          "",   "",       "",     "",           "是",           "listed", "",       "",     "",
          "否", ""};
}

// One cell that spoils an otherwise good row, with the part of the message it must cause.
struct BadRow {
  const char* what;
  Column column;
  std::string cell;
  const char* problem;  // what the error names
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print the parameter,
// so a failure shows the description and not the raw bytes of the struct.
void PrintTo(const BadRow& c, std::ostream* os) {
  *os << c.what;
}

class BadRows : public StoreCsvImport, public ::testing::WithParamInterface<BadRow> {};

// The file holds a good row, then the bad one: the import names line 3 and its problem and
// writes nothing, not even the good row.
TEST_P(BadRows, AreReportedWithTheirLineAndNothingIsImported) {
  const BadRow& c = GetParam();
  std::vector<std::string> bad = goodRow("m2");
  // With a single cell changed, the error can come from nothing else in the row.
  bad[c.column] = c.cell;
  const auto before = storage()->maintenance().storeCount();
  const CommandRun run = import({goodRow("m1"), bad});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("line 3: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.problem), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("line 2"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing was imported"), std::string::npos);
  EXPECT_EQ(storage()->maintenance().storeCount(), before);
  EXPECT_FALSE(storage()->console().store("m1"));
}

// Limits count characters, not bytes: 100 of "素" take 300 bytes and pass elsewhere, while 101 fail
// here. Many cases sit one step past a limit, such as 180.000001 for a longitude, or 13 + 1988 =
// 2001 characters for an address. The name with a NUL gives its length, 3 + 1 + 3 = 7 bytes, since
// the literal would otherwise end at the NUL. The repeated key "m1" is that of the good row before
// it.
INSTANTIATE_TEST_SUITE_P(
    Import, BadRows,
    ::testing::Values(
        BadRow{"a key that repeats the row before", kKey, "m1", "key repeats an earlier row"},
        BadRow{"an empty county", kCounty, "", "county is empty"},
        BadRow{"a county of white space only", kCounty, " \u3000\t", "county is empty"},
        BadRow{"a key with a space", kKey, "m 2", "key must be letters"},
        BadRow{"a key with a slash", kKey, "m/2", "key must be letters"},
        BadRow{"a key with a dot", kKey, "m.2", "key must be letters"},
        BadRow{"a key with a quote and a semicolon", kKey, "m2';--", "key must be letters"},
        BadRow{"a key in Chinese", kKey, "測試", "key must be letters"},
        BadRow{"a key of 65 characters", kKey, std::string(65, 'k'), "key must be letters"},
        BadRow{"a longitude past 180", kLon, "180.000001", "lon must be"},
        BadRow{"a longitude below -180", kLon, "-181", "lon must be"},
        BadRow{"a longitude in exponent form past 180", kLon, "1e3", "lon must be"},
        BadRow{"a longitude that is not a number", kLon, "nan", "lon must be"},
        BadRow{"an infinite longitude", kLon, "inf", "lon must be"},
        BadRow{"an empty longitude", kLon, "", "lon must be"},
        BadRow{"a latitude past 90", kLat, "90.5", "lat must be"},
        BadRow{"a name of zero-width spaces and joiners", kName, "\u200b\u200d\ufeff",
               "name is empty"},
        BadRow{"a name of Hangul fillers", kName, "\u3164\u115f\uffa0", "name is empty"},
        BadRow{"a name of blank Braille and controls", kName, "\u2800\x01\u2060", "name is empty"},
        BadRow{"a name of 101 characters", kName, repeated("素", 101),
               "name is longer than 100 characters"},
        BadRow{"a name with a NUL", kName, std::string("素\0食", 7), "name holds a control"},
        BadRow{"a name with a line break", kName, "素\n食", "name holds a control"},
        BadRow{"an address with an escape", kAddress, "路\x1b[2J", "address holds a control"},
        BadRow{"a phone of 41 characters", kPhone, std::string(41, '7'), "phone is longer"},
        BadRow{"a town of 21 characters", kTown, repeated("區", 21), "town is longer"},
        BadRow{"a type of 21 characters", kTypes, "全素|" + repeated("素", 21), "types is longer"},
        BadRow{"opening hours with a C1 control", kOpeningHours, "11-20\u0085",
               "opening_hours holds a control"},
        BadRow{"rest days with a tab", kRestDays, "週一\t週二", "rest_days holds a control"},
        BadRow{"directions of 1001 characters", kDirections, repeated("走", 1001),
               "directions is longer than 1000"},
        BadRow{"a review note of 1101 characters", kReviewNote, repeated("x", 1101),
               "review_note is longer"},
        BadRow{"a video id with a control", kVideos, "abc\x7f", "videos holds a control"},
        BadRow{"a javascript: address", kUrl, "javascript:alert(1)", "url must be an http"},
        BadRow{"a javascript: address in capitals", kUrl, "JAVASCRIPT:alert(1)", "url must be"},
        BadRow{"a data: address", kUrl, "data:text/html,<script>", "url must be an http"},
        BadRow{"an address without a host", kUrl, "https:///x", "url must be an http"},
        BadRow{"an address after a space", kUrl, " https://x.tw", "url must be an http"},
        BadRow{"an address of 2001 characters", kUrl, "https://x.tw/" + std::string(1988, 'a'),
               "url is longer than 2000"}));

// Every field at its longest, line breaks in free text and web addresses in either scheme and
// any case import whole.
TEST_F(StoreCsvImport, FieldsAtTheirLimitsImport) {
  std::vector<std::string> row = goodRow("max");
  row[kName] = repeated("素", 100);
  row[kPhone] = std::string(40, '7');
  row[kAddress] = repeated("路", 200);
  // The line break counts as two characters: 498 + 2 = 500.
  row[kOpeningHours] = repeated("時", 498) + "\r\n";
  // Two characters, a line break and 197 more make 200.
  row[kRestDays] = "週一\n" + repeated("休", 197);
  // The start is 13 characters long, with "例" counted as one, so the whole address has 2000, one
  // less than the case that is refused.
  row[kUrl] = "HTTPS://例.tw/" + std::string(1987, 'a');
  row[kDirections] = repeated("走", 999) + "\n";
  row[kReviewNote] = repeated("審", 1100);
  std::vector<std::string> plain = goodRow("http");
  plain[kUrl] = "http://x.tw";
  const CommandRun run = import({row, plain});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto stored = storage()->console().store("max");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, row[kName]);
  EXPECT_EQ(stored->url, row[kUrl]);
  EXPECT_EQ(stored->openingHours, row[kOpeningHours]);
  EXPECT_EQ(storage()->console().store("http")->url, "http://x.tw");
}

// Files of many rows are read and written a batch at a time: rows past the first batches
// import with the rest, and a file of the base columns keeps the record fields of each store it
// replaces.
TEST_F(StoreCsvImport, FilesOfManyRowsImportWhole) {
  constexpr int kRows = 9000;
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < kRows; ++i) {
    rows.push_back(goodRow("g" + std::to_string(i)));
    // Column 16 is the creation time and 17 the creator. The second import leaves both out, and
    // the checks at the end expect to find them unchanged.
    rows.back()[16] = "2024-01-02 03:04:05";
    rows.back()[17] = "device-" + std::to_string(i);
  }
  const auto before = storage()->maintenance().storeCount();
  const CommandRun first = import(rows);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "imported 9000 stores from " + (dir.path() / "in.csv").string() + "\n");
  EXPECT_EQ(storage()->maintenance().storeCount(), before + kRows);

  const auto file = dir.path() / "base.csv";
  {
    std::ofstream out(file, std::ios::binary);
    const auto& columns = storeCsvColumns();
    // The braces build a vector from the iterator pair, giving a header of just the first
    // kStoreCsvBaseColumns names.
    out << csvLine({columns.begin(), columns.begin() + kStoreCsvBaseColumns});
    // Taken by value, since each row is cut short and renamed before it is written.
    for (auto row : rows) {
      row.resize(kStoreCsvBaseColumns);
      row[1] = "改名";
      out << csvLine(row);
    }
  }
  // The command is run directly because import() would write the header of all columns. The block
  // above has closed the stream by now, so the file is complete.
  const CommandRun again = runServerCommand(
      {"admin", "import", file.string(), "--database", url(), "--data", dir.path().string()});
  ASSERT_EQ(again.status, 0) << again.err;
  auto s = storage();
  // The keys are the same as in the first import, so stores are replaced and the count does not
  // grow.
  EXPECT_EQ(s->maintenance().storeCount(), before + kRows);
  // The first and last rows, and the two on either side of the point where 4096 rows have been
  // read.
  for (int i : {0, 4095, 4096, kRows - 1}) {
    const auto store = s->console().store("g" + std::to_string(i));
    ASSERT_TRUE(store) << i;
    EXPECT_EQ(store->name, "改名") << i;
    EXPECT_EQ(store->createdBy, "device-" + std::to_string(i)) << i;
    // 03:04:05 on 2 January 2024 in Taiwan, eight hours ahead of UTC, is 19:04:05 UTC on 1
    // January.
    EXPECT_EQ(store->createdAt, 1704135845) << i;
  }
}

// Bad rows far into a file, after batches of good ones were written, undo the whole import, and
// every one of them is reported in order.
TEST_F(StoreCsvImport, BadRowsPastTheFirstBatchesUndoEverything) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 9500; ++i)
    rows.push_back(goodRow("g" + std::to_string(i)));
  rows[8999][kCounty] = "";
  rows[9400][kLat] = "91";
  const auto before = storage()->maintenance().storeCount();
  const CommandRun run = import(rows);
  EXPECT_EQ(run.status, 1);
  const auto county = run.err.find("line 9001: county is empty");
  const auto lat = run.err.find("line 9402: lat must be");
  EXPECT_NE(county, std::string::npos) << run.err;
  EXPECT_NE(lat, std::string::npos) << run.err;
  EXPECT_LT(county, lat);
  EXPECT_NE(run.err.find("nothing was imported"), std::string::npos);
  EXPECT_EQ(storage()->maintenance().storeCount(), before);
  // The very first row shows that stores written long before the first error are gone too.
  EXPECT_FALSE(storage()->console().store("g0"));
}

TEST_F(StoreCsvImport, KeysAndPositionsAtTheirLimitsImport) {
  // 64 characters is the longest key allowed, as 65 are refused above. The other key, "m_2-b",
  // shows that underscores and hyphens pass, and the positions lie exactly on the inclusive
  // bounds.
  std::vector<std::string> edge = goodRow(std::string(64, 'K'));
  edge[kLat] = "-90";
  edge[kLon] = "180";
  std::vector<std::string> west = goodRow("m_2-b");
  west[kLon] = "-180";
  const CommandRun run = import({edge, west});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(storage()->console().store(std::string(64, 'K')));
  EXPECT_EQ(storage()->console().store(std::string(64, 'K'))->lon, 180);
  EXPECT_EQ(storage()->console().store("m_2-b")->lon, -180);
}

// Found by fuzzing: a creation time before the year 1000 was exported without the year's
// leading zeros, so the exported file did not import again.
TEST(StoreCsvRoundTrip, CreationTimesOfEveryFourDigitYearExportAndImportAgain) {
  // "0000-01-01 08:00:00" in Taiwan is midnight UTC at the start of year 0, and "0999" and "9999"
  // are the last seconds of their years.
  for (const std::string stamp : {"0224-01-02 03:04:05", "0000-01-01 08:00:00",
                                  "0999-12-31 23:59:59", "9999-12-31 23:59:59"}) {
    std::vector<std::string> row = goodRow("y1");
    row[16] = stamp;
    const StoreCsvRead read = readStoreCsv(csvLine(storeCsvColumns()) + csvLine(row), 0);
    // front() on an empty vector would be undefined, but the message is evaluated only when the
    // assertion fails, and then there is at least one error.
    ASSERT_TRUE(read.errors.empty()) << stamp << ": " << read.errors.front();
    ASSERT_EQ(read.stores.size(), 1u);
    // Formatting the parsed time must give back the same text, leading zeros included, before the
    // export is tried.
    EXPECT_EQ(taiwanTime(read.stores[0].createdAt), stamp);
    const std::string exported = writeStoreCsv({StoreRow{read.stores[0]}});
    const StoreCsvRead again = readStoreCsv(exported, 0);
    ASSERT_TRUE(again.errors.empty()) << stamp << ": " << again.errors.front();
    EXPECT_EQ(again.stores[0].createdAt, read.stores[0].createdAt) << stamp;
  }
}

}  // namespace
}  // namespace qinghe::server::test
