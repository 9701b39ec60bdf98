#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "app/shell/openers.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;

constexpr const char* kNetworkText = "網路異常,請稍候再次嘗試";

// A screen whose list loads page by page as soon as it opens.
struct ListScreen {
  const char* name;
  // Its first page's URL holds this.
  const char* pattern;
  std::function<void(app::App&)> open;
  // What the screen shows for an empty first page, which a failure never shows.
  const char* empty;
};

std::ostream& operator<<(std::ostream& out, const ListScreen& c) {
  return out << c.name;
}

class FailedList : public testing::ScreenFixture,
                   public ::testing::WithParamInterface<ListScreen> {};

// A failed first page is told as such in place of the list, never as an empty one, and
// the tap on it asks for the same first page again.
TEST_P(FailedList, ShowsTheNetworkTextInPlaceOfTheListAndItsTapLoadsItAgain) {
  const ListScreen& c = GetParam();
  answer("countyallDistance", listAnswer({}, "", 0));
  boot();
  http().answer(c.pattern, engine::HttpResponse{.status = 502, .body = "<html>Bad Gateway</html>"});
  c.open(app());
  advance(300);
  ASSERT_EQ(sceneName(), c.name);
  EXPECT_EQ(overlayName(), "");
  EXPECT_FALSE(showsText(c.empty));
  const engine::Text* failed = visibleText(kNetworkText);
  ASSERT_NE(failed, nullptr);
  const auto before = urlsTo(c.pattern);
  ASSERT_EQ(before.size(), 1u);

  answer(c.pattern, listAnswer({}, ""));
  tapOn(*failed);
  advance(16);
  const auto after = urlsTo(c.pattern);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1], after[0]);
  const auto sent = http().requestsTo(c.pattern);
  EXPECT_EQ(sent[1].body, sent[0].body);
  EXPECT_FALSE(showsText(kNetworkText));
  EXPECT_TRUE(showsText(c.empty));
}

INSTANTIATE_TEST_SUITE_P(
    EveryList, FailedList,
    ::testing::Values(ListScreen{"favorite", "favorites/test/favorites/meal",
                                 [](app::App& a) { a.gotoScene("favorite"); }, "查無資料"},
                      ListScreen{"user_add_list", "meal/test/addmealdata",
                                 [](app::App& a) { a.gotoScene("user_add_list"); },
                                 "晨露蔬食園 (範例店家)"},
                      ListScreen{"activity", "activity/test",
                                 [](app::App& a) { a.gotoScene("activity"); }, "查無資料"},
                      ListScreen{"video_list", "video/test/SearchVideo/",
                                 [](app::App& a) { app::openVideoList(a, "料理食譜"); },
                                 "查無資料"},
                      ListScreen{"location_search_result", "countyall/?User",
                                 [](app::App& a) {
                                   app::openAreaResults(a, app::AreaChoice{"高雄市", "左營區"});
                                 },
                                 "查無資料"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qinghe::screens
