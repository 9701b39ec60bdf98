#include "screens/store/stars.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/openers.h"
#include "tests/screens/support/screen_fixture.h"
#include "tests/screens/support/store_overlay_parent.h"

namespace qinghe::screens {
namespace {

using testing::StorePageStandIn;
using Log = StorePageStandIn::Log;

// Picks out the rating requests, both to script their replies and to read back what was sent.
constexpr const char* kScore = "score/test/score";

class Rating : public testing::ScreenFixture {
 protected:
  Rating() {
    app().registerScene("index",
                        [this](app::App& a) { return std::make_unique<StorePageStandIn>(a, log); });
    boot();
  }

  // Opens the overlay over the stand-in and waits out its fade.
  StarsScene& open(double score) {
    // Not a fatal assertion, because open() returns a value and those need a void function.
    EXPECT_TRUE(page().openRating("k9", score));
    advance(200);
    EXPECT_EQ(overlayName(), "stars");
    return stars();
  }
  StorePageStandIn& page() {
    return dynamic_cast<StorePageStandIn&>(*app().scenes().scene("index"));
  }
  StarsScene& stars() { return dynamic_cast<StarsScene&>(*app().scenes().overlay()); }
  int filledStars() {
    int n = 0;
    for (int k = 1; k <= StarsScene::kStars; ++k)
      n += stars().starFilled(k) ? 1 : 0;
    return n;
  }
  void tapStar(int k) { tapOn(*stars().starCell(k)); }
  void tapRate() { tapOn(*stars().rateButton()); }
  void screenshot(const std::string& name) {
    testing::screenshotIfAsked(testHost(), "stars-" + name);
  }

  Log log;
};

struct Preset {
  double score;
  int filled;
  const char* caption;
};

class RatingPresets : public Rating, public ::testing::WithParamInterface<Preset> {};

TEST_P(RatingPresets, TheScorePresetsTheNearestWholeNumberOfStars) {
  const Preset p = GetParam();
  StarsScene& s = open(p.score);
  EXPECT_EQ(s.chosen(), p.filled);
  EXPECT_EQ(filledStars(), p.filled);
  // The count alone would also pass with the wrong stars filled; this demands that they fill from
  // the first without gaps.
  for (int k = 1; k <= StarsScene::kStars; ++k)
    EXPECT_EQ(s.starFilled(k), k <= p.filled) << k;
  EXPECT_TRUE(showsText(p.caption));
  EXPECT_TRUE(showsText("為這家店評分"));
  EXPECT_TRUE(showsText("取消"));
  EXPECT_FALSE(s.rateActive());
  EXPECT_DOUBLE_EQ(s.rateButton()->alpha(), StarsScene::kDimmedAlpha);
  EXPECT_TRUE(myapp().showOverlay);
}

// 2.6 rounds to 3, 7 is capped at 5 and -1 is raised to 0, so a score out of range still gets a
// caption.
INSTANTIATE_TEST_SUITE_P(Scores, RatingPresets,
                         ::testing::Values(Preset{0, 0, "尚未評分"}, Preset{3, 3, "還可以"},
                                           Preset{2.6, 3, "還可以"}, Preset{7, 5, "大力推薦"},
                                           Preset{-1, 0, "尚未評分"}));

TEST_F(Rating, RateIsInactiveUntilAStarIsTappedThenSendsTheStarsAsANumber) {
  StarsScene& s = open(3);
  screenshot("preset-3");
  tapRate();
  advance(300);
  EXPECT_TRUE(bodiesTo(kScore).empty());
  EXPECT_EQ(overlayName(), "stars");

  tapStar(3);
  EXPECT_TRUE(s.rateActive());
  EXPECT_DOUBLE_EQ(s.rateButton()->alpha(), 1);
  tapRate();
  const auto bodies = bodiesTo(kScore);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["to"], "k9");
  // Checked before the value, because json compares 3 and 3.0 as equal.
  ASSERT_TRUE(bodies[0]["star"].is_number_integer());
  EXPECT_EQ(bodies[0]["star"], 3);
  EXPECT_NE(urlsTo(kScore)[0].find("?User=test-device"), std::string::npos);
}

TEST_F(Rating, TheLastStarTappedCountsAndOnlyOneRatingIsSent) {
  // The delay keeps the first request under way while the second tap on the rate button arrives.
  answer(kScore, "{}", 100);
  StarsScene& s = open(0);
  tapStar(5);
  tapStar(2);
  EXPECT_EQ(filledStars(), 2);
  EXPECT_TRUE(s.starFilled(1) && s.starFilled(2) && !s.starFilled(3));
  EXPECT_TRUE(showsText("不推薦"));
  screenshot("chosen-2");
  tapRate();
  tapRate();
  ASSERT_EQ(bodiesTo(kScore).size(), 1u);
  EXPECT_EQ(bodiesTo(kScore)[0]["star"], 2);
}

TEST_F(Rating, AReplyClosesTheDialogThanksAndGivesTheParentTheStars) {
  answer(kScore, R"({"error":false})", 100);
  open(4);
  tapStar(4);
  tapRate();
  advance(100);
  EXPECT_EQ(overlayName(), "alertTip");
  EXPECT_TRUE(showsText("感謝您的評分"));
  // The score is passed on with the reply, while the dialog still fades beneath the tip; the
  // "none" follows once the dialog is destroyed.
  EXPECT_EQ(log, Log{"starComplete 4"});
  screenshot("thanks");
  advance(200);
  // Its fade over, the dialog is destroyed beneath the tip.
  EXPECT_FALSE(showsText("為這家店評分"));
  EXPECT_EQ(log, (Log{"starComplete 4", "starComplete none"}));
  EXPECT_FALSE(myapp().showOverlay);
  // Default duration: 200 ms in, 1000 ms shown, 500 ms out.
  advance(1500);
  // 200 and 1500 ms since the reply make 1700, the tip's whole time of 200 + 1000 + 500.
  EXPECT_EQ(overlayName(), "");
}

TEST_F(Rating, ANetworkFailureClosesTheDialogWithoutThanksOrScore) {
  fail(kScore);
  open(4);
  tapStar(1);
  tapRate();
  advance(300);
  EXPECT_EQ(overlayName(), "");
  EXPECT_FALSE(showsText("感謝您的評分"));
  EXPECT_EQ(log, Log{"starComplete none"});
  EXPECT_FALSE(myapp().showOverlay);
}

struct RatingReply {
  const char* name;
  engine::HttpResponse reply;
  // The tip drawn after the reply.
  const char* tip;
  bool scored;
};

// Lets gtest print a failing case by its name; without it the struct would be dumped as raw bytes.
std::ostream& operator<<(std::ostream& out, const RatingReply& c) {
  return out << c.name;
}

class RatingReplies : public Rating, public ::testing::WithParamInterface<RatingReply> {};

// Only a refusal is told apart: it says why in the server's words and gives no score.
TEST_P(RatingReplies, ARefusalShowsTheServersMsgAndGivesNoScore) {
  const RatingReply& c = GetParam();
  http().answer(kScore, c.reply, {.delayMs = 100});
  open(2);
  tapStar(4);
  tapRate();
  advance(100);
  EXPECT_EQ(showsText("感謝您的評分"), c.scored);
  EXPECT_TRUE(showsText(c.tip));
  EXPECT_EQ(log, c.scored ? Log{"starComplete 4"} : Log{});
  advance(200);
  EXPECT_FALSE(showsText("為這家店評分"));
  EXPECT_EQ(log.back(), "starComplete none");
  // A refusal's tip stays 3000 ms, the thanks 1000 ms.
  advance(1200 + 500);
  // This is 1900 ms after the reply: the thanks ended at 1700, while a refusal's 3000 ms are still
  // running.
  EXPECT_EQ(overlayName(), c.scored ? "" : "alertTip");
  advance(StarsScene::kRefusedTipMs);
  EXPECT_EQ(overlayName(), "");
}

// An error of true refuses, also with status 409 and written as the text "true". A body that
// cannot be read, such as OK, counts as accepted.
INSTANTIATE_TEST_SUITE_P(
    Replies, RatingReplies,
    ::testing::Values(
        RatingReply{
            "accepted", {.status = 200, .body = R"({"error":false})"}, "感謝您的評分", true},
        RatingReply{"notRead", {.status = 200, .body = "OK"}, "感謝您的評分", true},
        RatingReply{"refused",
                    {.status = 200, .body = R"({"error":true,"msg":"您已評分過這家店"})"},
                    "您已評分過這家店",
                    false},
        RatingReply{"refusedWithAStatus",
                    {.status = 409, .body = R"({"error":"true","msg":"評分太頻繁"})"},
                    "評分太頻繁",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rating, CancelFlashesSendsNothingAndClosesAtOnce) {
  open(2);
  tapStar(5);
  tapOn(*stars().cancelButton());
  EXPECT_TRUE(bodiesTo(kScore).empty());
  EXPECT_EQ(overlayName(), "");
  // The parent is told twice on this path, so its starComplete must bear a repeated call without a
  // score.
  EXPECT_EQ(log, (Log{"starComplete none", "starComplete none"}));
  EXPECT_FALSE(myapp().showOverlay);
  advance(2000);
  EXPECT_TRUE(bodiesTo(kScore).empty());
}

TEST_F(Rating, TheBackKeyClosesItAndLeavesTheFlagToItsReset) {
  open(1);
  backKey();
  advance(200);
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(log, Log{"starComplete none"});
  // The overlay has gone by 200 ms with the flag still set; the key's reset clears it by 300 ms.
  EXPECT_TRUE(myapp().showOverlay);
  advance(100);
  EXPECT_FALSE(myapp().showOverlay);
  EXPECT_EQ(sceneName(), "index");
}

// Sent before the back key closed the dialog, the rating still reaches the store page.
TEST_F(Rating, AReplyAfterTheBackKeyClosedTheDialogStillGivesTheStars) {
  answer(kScore, "{}", 500);
  open(0);
  tapStar(5);
  tapRate();
  backKey();
  advance(300);
  // At 300 ms the dialog has gone and the reply is still 200 ms away, so "none" is logged before
  // the 5.
  ASSERT_EQ(overlayName(), "");
  advance(300);
  EXPECT_EQ(log, (Log{"starComplete none", "starComplete 5"}));
  EXPECT_TRUE(showsText("感謝您的評分"));
}

// Opened over a screen that has gone meanwhile, the reply is dropped with it.
TEST_F(Rating, AReplyAfterTheStorePageHasGoneIsDropped) {
  answer(kScore, "{}", 500);
  open(0);
  tapStar(5);
  tapRate();
  app().gotoScene("about");
  // Removing the scene, not merely leaving it, ends the page the reply is meant for; then neither
  // score nor thanks appears.
  app().scenes().removeScene("index");
  advance(600);
  EXPECT_EQ(log, Log{"starComplete none"});
  EXPECT_FALSE(showsText("感謝您的評分"));
}

}  // namespace
}  // namespace qinghe::screens
