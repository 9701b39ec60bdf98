/*
 * Runs split over a table of texts and compares the whole list of pieces, so their order, their
 * number and the empty ones all count. Each row is a test of its own, named in listings by the
 * printer below.
 */
#include "app/state/split.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::app {
namespace {

// PrintTo has to stay in this type's namespace, because GoogleTest finds it through the argument's
// type.
struct SplitCase {
  const char* text;
  char separator;
  std::vector<std::string> pieces;
};

// The text and its separator, line breaks written as \n, so that ctest shows readable names.
void PrintTo(const SplitCase& c, std::ostream* os) {
  auto shown = [](std::string_view s) {
    std::string out;
    for (char ch : s)
      out += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return out;
  };
  *os << (*c.text ? shown(c.text) : "(empty)") << " by " << shown(std::string(1, c.separator));
}

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesThePiecesBetweenSeparators) {
  EXPECT_EQ(split(GetParam().text, GetParam().separator), GetParam().pieces);
}

// A text with n separators gives n + 1 pieces: "a,,b," has three commas and gives four pieces, two
// of them empty. By the same rule an empty text gives one empty piece, not an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    testing::Values(SplitCase{"2019-03-05", '-', {"2019", "03", "05"}},
                    SplitCase{"2019-03-05T10:20:30Z", 'T', {"2019-03-05", "10:20:30Z"}},
                    SplitCase{"高雄市,左營區", ',', {"高雄市", "左營區"}},
                    SplitCase{"no separator", ',', {"no separator"}}, SplitCase{"", ',', {""}},
                    SplitCase{"a,,b,", ',', {"a", "", "b", ""}},
                    SplitCase{"line one\n\nline three", '\n', {"line one", "", "line three"}},
                    // Separators that are special in patterns are matched literally.
                    SplitCase{"a+b.c", '+', {"a", "b.c"}}, SplitCase{"a.b", '.', {"a", "b"}}));

}  // namespace
}  // namespace qinghe::app
