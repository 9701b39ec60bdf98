#include "app/shell/history.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qinghe::app::testing {
namespace {

using history::List;

struct HistoryCase {
  const char* name;
  List before;
  // Edits the list; returns what the operation gives ("" for none).
  std::function<std::string(List&)> op;
  List after;
  std::string result;
};

std::string none(List&) {
  return {};
}

TEST(History, EachOperationEditsTheListAsTheScreensExpect) {
  const List three{"index", "store_detail", "report_input"};
  const HistoryCase cases[] = {
      {"enter appends a new name",
       {"index"},
       [](List& l) {
         history::enter(l, "about");
         return none(l);
       },
       {"index", "about"},
       ""},
      {"enter moves a known name to the end",
       three,
       [](List& l) {
         history::enter(l, "index");
         return none(l);
       },
       {"store_detail", "report_input", "index"},
       ""},
      {"enter into an empty list",
       {},
       [](List& l) {
         history::enter(l, "index");
         return none(l);
       },
       {"index"},
       ""},
      {"dropLast drops whatever is last",
       three,
       [](List& l) {
         history::dropLast(l);
         return none(l);
       },
       {"index", "store_detail"},
       ""},
      {"dropLast on an empty list",
       {},
       [](List& l) {
         history::dropLast(l);
         return none(l);
       },
       {},
       ""},
      {"dropIfLast drops its own last entry",
       three,
       [](List& l) {
         history::dropIfLast(l, "report_input");
         return none(l);
       },
       {"index", "store_detail"},
       ""},
      {"dropIfLast leaves another's last entry", three,
       [](List& l) {
         history::dropIfLast(l, "store_detail");
         return none(l);
       },
       three, ""},
      {"lastOr gives the last entry", three,
       [](List& l) { return history::lastOr(l, "video_menu"); }, three, "report_input"},
      {"lastOr gives the fallback when empty",
       {},
       [](List& l) { return history::lastOr(l, "video_menu"); },
       {},
       "video_menu"},
      {"before skips the screen's own last entry", three,
       [](List& l) { return history::before(l, "report_input"); }, three, "store_detail"},
      {"before gives the last entry when it is another's", three,
       [](List& l) { return history::before(l, "bull_img"); }, three, "report_input"},
      {"before of the only entry is none",
       {"index"},
       [](List& l) { return history::before(l, "index"); },
       {"index"},
       ""},
      {"before in an empty list is none",
       {},
       [](List& l) { return history::before(l, "index"); },
       {},
       ""},
  };
  for (const HistoryCase& c : cases) {
    List list = c.before;
    EXPECT_EQ(c.op(list), c.result) << c.name;
    EXPECT_EQ(list, c.after) << c.name;
  }
}

}  // namespace
}  // namespace qinghe::app::testing
