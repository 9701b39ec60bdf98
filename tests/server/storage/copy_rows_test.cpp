#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "server/storage/copy_rows.h"
#include "server/storage/open/sql_open.h"
#include "server/storage/storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using namespace std::string_literals;

// Texts with each character COPY's text format escapes, its escapes' letters after a
// backslash, its end-of-data line, NUL, bytes that are not UTF-8, and Unicode beyond the BMP.
struct TextCase {
  std::string text;
  std::string copied;  // the field as CopyRows writes it
  std::string stored;  // what PostgreSQL holds
};
const std::vector<TextCase>& textCases() {
  static const std::vector<TextCase> kCases = {
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"a\tb", "a\\tb", "a\tb"},
      {"\n", "\\n", "\n"},
      {"\r\n", "\\r\\n", "\r\n"},
      {"\\", "\\\\", "\\"},
      {"\\.", "\\\\.", "\\."},
      {"\\N", "\\\\N", "\\N"},
      {"\\t\\n", "\\\\t\\\\n", "\\t\\n"},
      {"end\\", "end\\\\", "end\\"},
      {"\x01\x0b\x0c\x1f\x7f", "\x01\x0b\x0c\x1f\x7f", "\x01\x0b\x0c\x1f\x7f"},
      {"素食🌱店𝌆", "素食🌱店𝌆", "素食🌱店𝌆"},
      {"e\u0301\u2028\uFEFF", "e\u0301\u2028\uFEFF", "e\u0301\u2028\uFEFF"},
      {"nul\0x"s, "nul\uFFFDx", "nul\uFFFDx"},
      {"\xff\tz", "\uFFFD\\tz", "\uFFFD\tz"},
      {"a\xe6\x97", "a\uFFFD", "a\uFFFD"},
      // The first and last code points of each length, either side of the surrogates.
      {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
       "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      // Overlong forms, a surrogate, past U+10FFFF, a lone continuation, cut short.
      {"\xc0\x80|\xe0\x9f\xbf|\xf0\x8f\xbf\xbf", "\uFFFD|\uFFFD|\uFFFD", "\uFFFD|\uFFFD|\uFFFD"},
      {"\xed\xa0\x80|\xf4\x90\x80\x80|\xf5\x80\x80\x80", "\uFFFD|\uFFFD|\uFFFD",
       "\uFFFD|\uFFFD|\uFFFD"},
      {"\x80\t\xc3", "\uFFFD\\t\uFFFD", "\uFFFD\t\uFFFD"},
  };
  return kCases;
}

TEST(CopyRows, EscapesTextAndEndsFieldsAndRows) {
  for (const auto& c : textCases()) {
    SCOPED_TRACE(c.copied);
    sql::CopyRows rows;
    rows.integer(-7).text(c.text).integer(1).end();
    EXPECT_EQ(rows.data(), "-7\t" + c.copied + "\t1\n");
    EXPECT_EQ(rows.rows(), 1u);
  }
}

TEST(CopyRows, WritesNumbersAsTheyReadBack) {
  const struct {
    double value;
    const char* copied;
  } cases[] = {{0.0, "0"},
               {-0.0, "-0"},
               {0.1 + 0.2, "0.30000000000000004"},
               {22.123456789012344, "22.123456789012344"},
               {-1e-300, "-1e-300"},
               {std::numeric_limits<double>::infinity(), "Infinity"},
               {-std::numeric_limits<double>::infinity(), "-Infinity"},
               {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
  sql::CopyRows rows;
  std::string expected;
  for (const auto& c : cases) {
    rows.real(c.value).integer(std::numeric_limits<std::int64_t>::min()).end();
    expected += std::string(c.copied) + "\t-9223372036854775808\n";
  }
  EXPECT_EQ(rows.data(), expected);
  EXPECT_EQ(rows.rows(), std::size(cases));
  rows.clear();
  EXPECT_EQ(rows.data(), "");
  rows.text("x").end();
  EXPECT_EQ(rows.data(), "x\n");
}

class CopyInto : public ::testing::Test {
 protected:
  void SetUp() override { c = connectSql(testDatabaseUrl(dir.path(), "copy.db")); }
  TempDir dir;
  std::unique_ptr<sql::Connection> c;
};

// What is copied is what the table holds, text byte for byte and numbers bit for bit.
TEST_F(CopyInto, TheTableHoldsWhatWasCopied) {
  if (!c->copies()) {
    EXPECT_THROW(c->copy("t (a)", "x\n"), StorageError);
    return;
  }
  c->exec("CREATE TABLE t (n BIGINT, s TEXT, d DOUBLE PRECISION)");
  const auto& cases = textCases();
  const double numbers[] = {-0.0, 0.1 + 0.2, 1e-300, std::numeric_limits<double>::infinity()};
  sql::CopyRows rows;
  for (std::size_t i = 0; i < cases.size(); ++i)
    rows.integer(static_cast<std::int64_t>(i)).text(cases[i].text).real(numbers[i % 4]).end();
  c->copy("t (n, s, d)", rows.data());
  auto q = c->prepare("SELECT n, s, d FROM t ORDER BY n");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].copied);
    ASSERT_TRUE(q->step());
    EXPECT_EQ(q->integer(0), static_cast<std::int64_t>(i));
    EXPECT_EQ(q->text(1), cases[i].stored);
    EXPECT_EQ(std::signbit(q->real(2)), std::signbit(numbers[i % 4]));
    EXPECT_EQ(q->real(2), numbers[i % 4]);
  }
  EXPECT_FALSE(q->step());
}

// A copy the database refuses throws, and the connection goes on: the transaction it was in
// rolls back, the next one runs.
TEST_F(CopyInto, ARefusedCopyThrowsAndTheConnectionGoesOn) {
  if (!c->copies()) GTEST_SKIP() << "this database takes no COPY";
  c->exec("CREATE TABLE t (n BIGINT PRIMARY KEY)");
  {
    sql::Transaction t(*c);
    c->copy("t (n)", "1\n");
    EXPECT_THROW(c->copy("t (n)", "2\n1\n"), StorageError);
    EXPECT_THROW(c->copy("t (n)", "x\n"), StorageError);
  }
  EXPECT_THROW(c->copy("missing (n)", "1\n"), StorageError);
  c->copy("t (n)", "3\n");
  auto q = c->prepare("SELECT count(*), min(n) FROM t");
  ASSERT_TRUE(q->step());
  EXPECT_EQ(q->integer(0), 1);
  EXPECT_EQ(q->integer(1), 3);
}

}  // namespace
}  // namespace qinghe::server::test
