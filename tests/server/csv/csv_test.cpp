/*
 * Parses a small CSV text with quotes, mixed line endings and an unclosed quote, and reads back
 * what csvLine() writes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/csv/csv.h"

namespace qinghe::server {
namespace {

TEST(Csv, QuotedFieldsLineNumbersAndErrors) {
  auto p = parseCsv("a,b\n\"x,1\",\"he said \"\"hi\"\"\"\n\"multi\nline\",z\r\nlast,row");
  ASSERT_FALSE(p.error);
  ASSERT_EQ(p.records.size(), 4u);
  EXPECT_EQ(p.records[1].fields[1], "he said \"hi\"");
  EXPECT_EQ(p.records[2].fields[0], "multi\nline");
  EXPECT_EQ(p.records[3].line, 5);
  EXPECT_TRUE(parseCsv("a,\"open\n").error);
  EXPECT_EQ(parseCsv(csvLine({"x,y", "q\"", "plain"})).records[0].fields,
            (std::vector<std::string>{"x,y", "q\"", "plain"}));
}

}  // namespace
}  // namespace qinghe::server
