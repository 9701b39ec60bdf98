#include <gtest/gtest.h>

#include "server/csv/csv.h"
#include "server/text/text_trim.h"

namespace qinghe::server {
namespace {

TEST(TextTrim, DropsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{" \t\u3000素 食\u00a0\n", "素 食"},
               {"\u2028\u2029\u205f\u202f\u1680\u0085", ""},
               {"\u200b", "\u200b"},  // zero width space is not white space
               {"\xff ", "\xff"},     // bytes that are not UTF-8 are kept as text
               {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(trimUnicodeSpace(c.in), c.out) << c.in;
}

// Cells a spreadsheet would run get a leading quote, as do cells that start with one, so reading
// back drops exactly one quote and gives every cell back.
TEST(SpreadsheetCell, NeutralisesFormulasAndRoundTrips) {
  struct Case {
    const char* cell;
    const char* written;
  } cases[] = {{"=1+1", "'=1+1"}, {"+886", "'+886"}, {"-2", "'-2"},    {"@SUM(A1)", "'@SUM(A1)"},
               {"\tx", "'\tx"},   {"\rx", "'\rx"},   {"'", "''"},      {"''x", "'''x"},
               {"＝1", "'＝1"},   {"a=1", "a=1"},    {"素食", "素食"}, {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(toSpreadsheetCell(c.cell), c.written) << c.cell;
    EXPECT_EQ(fromSpreadsheetCell(toSpreadsheetCell(c.cell)), c.cell) << c.cell;
  }
}

}  // namespace
}  // namespace qinghe::server
