#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/texts.h"

namespace qinghe::app {
namespace {

// Each name reads the entry it means.
TEST(Texts, EachNamedTextIsItsEntryOfTheTable) {
  struct Case {
    const std::string& text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {texts::storeInfoTitle(), "店家資訊"},
      {texts::underReviewTitle(), "審核中"},
      {texts::aboutTitle(), "關於"},
      {texts::chooseAreaTitle(), "選擇地區"},
      {texts::storeDetailTitle(), "店家資訊"},
      {texts::videoChannelTitle(), "蔬食頻道"},
      {texts::myFavouritesTitle(), "我的最愛"},
      {texts::termsOfServiceTitle(), "服務條款"},
      {texts::addStoreTitle(), "新增店家"},
      {texts::activitiesTitle(), "近期活動"},
      {texts::notFilledIn(), "未填寫"},
      {texts::thanksForRating(), "感謝您的評分"},
      {texts::favouriteAdded(), "加入我的最愛"},
      {texts::favouriteRemoveFailed(), "移除我的最愛失敗"},
      {texts::confirm(), "確定"},
      {texts::cancel(), "取消"},
      {texts::yes(), "是"},
      {texts::no(), "否"},
      {texts::message(), "訊息"},
      {texts::activityWebsite(), "活動官網："},
      {texts::confirmReport(), "確定回報？"},
      {texts::reportSent(), "回報成功"},
      {texts::enterReason(), "請輸入事由"},
      {texts::networkError(), "網路異常,請稍候再次嘗試"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, c.expected);
}

TEST(Texts, StarTipsFromNoStarToFiveAndNothingOutside) {
  EXPECT_EQ(texts::starTip(0), "尚未評分");
  EXPECT_EQ(texts::starTip(5), "大力推薦");
  EXPECT_EQ(texts::starTip(-1), "");
  EXPECT_EQ(texts::starTip(6), "");
}

// The app state carries the same tables.
TEST(Texts, TheAppStateHoldsTheTables) {
  Myapp myapp;
  fillMyapp(myapp, {}, "dev1");
  EXPECT_EQ(myapp.strings, texts::strings());
  EXPECT_EQ(myapp.errorTip, texts::errorTips());
  EXPECT_EQ(myapp.report, texts::reportChoices());
}

}  // namespace
}  // namespace qinghe::app
