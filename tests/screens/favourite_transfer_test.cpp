/*
 * Plays the transfer of favourites between two phones through the dialog opened from the
 * favourites screen, with canned server answers and a clock moved by hand. The fixture walks from
 * the start screen through the drawer to the favourites list, and open(), enter() and send() carry
 * on from there in that order. One path makes a code; the other sends a typed code and ends with a
 * reloaded list and a tip. Delays given to some answers hold a request open long enough to look at
 * the waiting state.
 */
#include "screens/stores/favourite_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/menu_scene.h"
#include "screens/stores/favorite.h"
#include "screens/title_bar.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;
using Step = FavouriteTransferScene::Step;

constexpr const char* kNearby = "countyallDistance";
constexpr const char* kFavourites = "favorites/test/favorites/meal";
constexpr const char* kCounts = "meal/test/syssum";
constexpr const char* kNew = "user/transfer/new";
constexpr const char* kUse = "user/transfer/use";
constexpr const char* kNetworkText = "網路異常,請稍候再次嘗試";
// The texts expected in the dialog derive from this: the code shows as "ABCD 2345", and the time
// 18:40 and the 10 minutes appear in the expiry line.
constexpr const char* kCodeAnswer =
    R"({"error":false,"msg":"","code":"ABCD2345","expires_at":1798886400,)"
    R"("expires":"2027-01-02 18:40:00","valid_minutes":10})";
constexpr const char* kMovedAnswer =
    R"({"error":false,"msg":"已移入 2 家店","favourites":2,"proposals":0})";

class FavouriteTransfer : public testing::ScreenFixture {
 protected:
  // The answer for the start screen's list must be in place before boot(), which asks for it, and
  // the favourites answer before the drawer row is tapped. It leaves the favourites screen open
  // with one store.
  FavouriteTransfer() {
    answer(kNearby, listAnswer(storeRecords(3, "n"), "", 3));
    boot();
    answer(kFavourites, listAnswer(storeRecords(1, "f"), ""));
    tap(20, titleBarHeight(stage()) / 2);
    advance(400);
    auto* drawer = dynamic_cast<app::MenuScene*>(app().scenes().overlay());
    tapOn(*drawer->rowTapArea(3));
    advance(400);
  }

  FavoriteScene* favourites() {
    return dynamic_cast<FavoriteScene*>(app().scenes().scene("favorite"));
  }
  // Null once the dialog has closed or while another overlay, such as the tip, has its place.
  FavouriteTransferScene* dialog() {
    return dynamic_cast<FavouriteTransferScene*>(app().scenes().overlay());
  }
  engine::NativeUi& native() { return app().native(); }

  // Opens the dialog from the title bar.
  void open() {
    ASSERT_EQ(sceneName(), "favorite");
    tapOn(*favourites()->transferButton());
    advance(300);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(overlayName(), "favorite_transfer");
  }
  // Opens the field and types `typed`.
  void enter(const std::string& typed) {
    open();
    tapOn(*dialog()->enterButton());
    advance(100);
    ASSERT_EQ(dialog()->step(), Step::Entry);
    ASSERT_EQ(native().focus(), dialog()->codeField());
    // Typed text goes to the native field that has the focus, hence the check just before.
    native().typeText(typed);
  }
  // Lets only 10 ms pass, so an answer delayed by 100 ms is still due and Step::Sending can be
  // seen.
  void send() {
    tapOn(*dialog()->sendButton());
    advance(10);
  }
};

TEST_F(FavouriteTransfer, TheTitleBarButtonOpensTwoChoices) {
  open();
  EXPECT_EQ(dialog()->step(), Step::Choice);
  EXPECT_TRUE(showsText("移轉我的最愛"));
  EXPECT_TRUE(showsText("產生移轉代碼"));
  EXPECT_TRUE(showsText("輸入移轉代碼"));
  EXPECT_TRUE(myapp().showOverlay);
  EXPECT_TRUE(urlsTo(kNew).empty());
  // "取消" closes it and sends nothing.
  tapOn(*dialog()->closeButton());
  advance(300);
  EXPECT_EQ(overlayName(), "");
  EXPECT_FALSE(myapp().showOverlay);
  EXPECT_TRUE(urlsTo(kNew).empty());
  EXPECT_TRUE(urlsTo(kUse).empty());
}

TEST_F(FavouriteTransfer, AMadeCodeIsShownLargeWithItsExpiry) {
  open();
  // The 100 ms delay leaves the dialog in Step::Making after the 10 ms below, so the second tap
  // falls into the wait; 200 ms more then bring the answer.
  answer(kNew, kCodeAnswer, 100);
  tapOn(*dialog()->makeButton());
  advance(10);
  EXPECT_EQ(dialog()->step(), Step::Making);
  EXPECT_TRUE(showsText("請稍候…"));
  // A second tap while waiting sends nothing more.
  tapOn(*dialog()->makeButton());
  advance(200);
  ASSERT_EQ(urlsTo(kNew).size(), 1u);
  EXPECT_NE(urlsTo(kNew)[0].find("User=" + myapp().deviceID), std::string::npos);
  EXPECT_EQ(dialog()->step(), Step::Code);
  EXPECT_TRUE(showsText("ABCD 2345"));
  EXPECT_EQ(dialog()->codeText()->style().size, 34);
  EXPECT_TRUE(showsText("有效至 18:40（10 分鐘內有效）"));
  EXPECT_TRUE(showsText("在新手機的「我的最愛」輸入此代碼"));
  EXPECT_TRUE(showsText("關閉"));
  EXPECT_FALSE(showsText("產生移轉代碼"));
  EXPECT_FALSE(showsText("請稍候…"));
  tapOn(*dialog()->closeButton());
  advance(300);
  EXPECT_EQ(overlayName(), "");
}

// Each way making a code fails is told in the dialog, which offers the choices again.
TEST_F(FavouriteTransfer, AFailedCodeSaysWhyAndLetsTheUserTryAgain) {
  struct Case {
    const char* name;
    const char* body;  // null: the transfer fails
    const char* told;
  } cases[] = {
      {"no network", nullptr, kNetworkText},
      {"refused", R"({"error":true,"msg":"操作太頻繁，請稍後再試"})", "操作太頻繁，請稍後再試"},
      {"no code in the answer", R"({"error":false,"msg":""})", kNetworkText},
      {"not JSON", "<html>", kNetworkText},
  };
  open();
  // All cases run in one dialog, so each failure has to lead back to Step::Choice before the next
  // case can ask for a code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body)
      answer(kNew, c.body);
    else
      fail(kNew);
    tapOn(*dialog()->makeButton());
    advance(100);
    EXPECT_EQ(dialog()->step(), Step::Choice);
    EXPECT_EQ(dialog()->messageText()->text(), c.told);
    EXPECT_TRUE(showsText(c.told));
    EXPECT_TRUE(showsText("產生移轉代碼"));
  }
  answer(kNew, kCodeAnswer);
  tapOn(*dialog()->makeButton());
  advance(100);
  EXPECT_EQ(dialog()->step(), Step::Code);
  EXPECT_EQ(dialog()->messageText()->text(), "");
}

// What is typed is upper-cased; a move closes the dialog, loads the list and the counts again
// and then tells how many stores came over.
TEST_F(FavouriteTransfer, ASentCodeMovesTheFavouritesAndReloadsTheList) {
  // The space typed in the middle stays: the field and the request both hold "ABCD 2345".
  enter("abcd 2345");
  EXPECT_EQ(dialog()->codeField()->text(), "ABCD 2345");
  EXPECT_TRUE(showsText("輸入舊手機產生的 8 個字元代碼"));
  answer(kUse, kMovedAnswer, 100);
  answer(kCounts, R"({"activitysum":1,"mealsum":9,"famealsum":3,"videosum":2,"addmealsum":0})");
  answer(kFavourites, listAnswer(storeRecords(3, "f"), ""), 100);
  // Opening the screen has already loaded the list, so the checks below compare with totals taken
  // here.
  const std::size_t listsBefore = urlsTo(kFavourites).size();
  const std::size_t countsBefore = urlsTo(kCounts).size();
  send();
  EXPECT_EQ(dialog()->step(), Step::Sending);
  ASSERT_EQ(bodiesTo(kUse).size(), 1u);
  EXPECT_EQ(bodiesTo(kUse)[0],
            nlohmann::json({{"device", myapp().deviceID}, {"code", "ABCD 2345"}}));
  EXPECT_NE(urlsTo(kUse)[0].find("User=" + myapp().deviceID), std::string::npos);
  // With the 10 ms in send() this makes 110 ms: the move is answered at 100 and the list and
  // counts are asked for again, but the list's own 100 ms run until about 200. The tip is
  // therefore still held back here and is due within the next 150 ms.
  advance(100);
  EXPECT_EQ(urlsTo(kFavourites).size(), listsBefore + 1);
  EXPECT_EQ(urlsTo(kCounts).size(), countsBefore + 1);
  // From famealsum in the counts answer, not from the 2 stores the move reported.
  EXPECT_EQ(myapp().favoCount, 3);
  EXPECT_FALSE(showsText("移轉我的最愛"));
  EXPECT_FALSE(showsText("已移入 2 家店"));  // not before the list has come
  advance(150);
  EXPECT_EQ(overlayName(), "alertTip");
  EXPECT_TRUE(showsText("已移入 2 家店"));
  EXPECT_EQ(favourites()->heldList()->result.size(), 3u);
}

// A refused or failed code is told in the dialog and can be corrected and sent again.
TEST_F(FavouriteTransfer, ARefusedCodeIsToldAndCanBeSentAgain) {
  struct Case {
    const char* name;
    const char* body;  // null: the transfer fails
    const char* told;
  } cases[] = {
      {"expired", R"({"error":true,"msg":"這組移轉代碼已過期，請在舊手機重新產生"})",
       "這組移轉代碼已過期，請在舊手機重新產生"},
      {"wrong", R"({"error":true,"msg":"移轉代碼不正確，請確認後再輸入"})",
       "移轉代碼不正確，請確認後再輸入"},
      {"too many", R"({"error":true,"msg":"輸入錯誤的次數太多，請 10 分鐘後再試"})",
       "輸入錯誤的次數太多，請 10 分鐘後再試"},
      {"no network", nullptr, kNetworkText},
      {"not JSON", "oops", kNetworkText},
  };
  enter("ABCD2345");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body)
      answer(kUse, c.body);
    else
      fail(kUse);
    send();
    advance(100);
    EXPECT_EQ(dialog()->step(), Step::Entry);
    EXPECT_TRUE(showsText(c.told));
    // The code and the focus survive a failure, so the next case can send again without typing.
    EXPECT_EQ(dialog()->codeField()->text(), "ABCD2345");
    EXPECT_EQ(native().focus(), dialog()->codeField());
  }
  EXPECT_EQ(bodiesTo(kUse).size(), std::size(cases));
  // An empty field sends nothing.
  dialog()->codeField()->setText("");
  send();
  EXPECT_TRUE(showsText("請輸入移轉代碼"));
  EXPECT_EQ(bodiesTo(kUse).size(), std::size(cases));
  // The return key sends too.
  native().typeText("wxyz2345");
  answer(kUse, kMovedAnswer);
  answer(kFavourites, listAnswer(storeRecords(2, "f"), ""));
  // The emptied field still has the focus, so the text typed above lands in it, upper-cased, and
  // no button tap is needed.
  native().pressReturn();
  advance(100);
  ASSERT_EQ(bodiesTo(kUse).size(), std::size(cases) + 1);
  EXPECT_EQ(bodiesTo(kUse).back(),
            nlohmann::json({{"device", myapp().deviceID}, {"code", "WXYZ2345"}}));
  EXPECT_TRUE(showsText("已移入 2 家店"));
}

// Closed by the back key while the code is on its way, the dialog is gone; the favourites
// screen still learns of the move.
TEST_F(FavouriteTransfer, AMoveAnsweredAfterTheBackKeyStillReloadsTheList) {
  enter("ABCD2345");
  // Due 500 ms after sending: the 10 ms in send() and the 300 ms after the back key end before
  // that, and the later 500 ms go past it.
  answer(kUse, kMovedAnswer, 500);
  answer(kFavourites, listAnswer(storeRecords(3, "f"), ""));
  send();
  backKey();
  advance(300);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(sceneName(), "favorite");
  // The native text field has to go with the dialog, or it would outlive the scene it was opened
  // for.
  EXPECT_EQ(native().fields().size(), 0u);
  advance(500);
  EXPECT_TRUE(showsText("已移入 2 家店"));
  EXPECT_EQ(favourites()->heldList()->result.size(), 3u);
}

}  // namespace
}  // namespace qinghe::screens
