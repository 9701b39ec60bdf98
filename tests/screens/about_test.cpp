/*
 * Opens the about page and the terms page behind it on a booted test host, taps what a user would
 * tap, and reads the outcome from the scene name, the shown texts and the host's log. The shared
 * fixture boots to index and goes to the about page before each of its tests, so those tests start
 * with about on top. Time moves when a test calls advance(), so a scene change or a fade is
 * checked after enough milliseconds have been let pass. Device details such as platform and
 * version are fixed at construction, which is why other devices get fixture subclasses of their
 * own. Two plain tests check the version line and the terms text without a host.
 */
#include "screens/about/about.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display/rect.h"
#include "engine/host/host.h"
#include "qinghe/settings.h"
#include "screens/about/term_services.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;

// Cuts the text at each blank line and drops the separator: "a\n\nb" gives "a" and "b", with the
// second search starting at 3. Text without a blank line comes back as one paragraph, and an empty
// block as one empty string, so the result has at least one element.
std::vector<std::string> paragraphs(const std::string& block) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = block.find("\n\n", at);
    out.push_back(block.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return out;
    at = end + 2;
  }
}

class About : public testing::ScreenFixture {
 protected:
  // Declaring the constructor with a device takes away the implicit default one, which the tests
  // on the default device need.
  About() = default;
  explicit About(engine::DeviceInfo device) : ScreenFixture(std::move(device)) {}

  // The list answer is queued before boot() so that it is ready for a request made during the
  // start. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    answer("countyallDistance", listAnswer(storeRecords(1), "", 1));
    boot();
    // As the side menu opens it.
    app().gotoScene("about");
    advance(50);
    ASSERT_EQ(sceneName(), "about");
  }

  AboutScene* about() { return dynamic_cast<AboutScene*>(app().scenes().scene("about")); }
  // Matches on the row's name and returns the first hit. An unknown name records a failure and
  // gives null.
  engine::Button* entry(const std::string& text) {
    for (engine::Button* row : about()->entries())
      if (row->name() == text) return row;
    ADD_FAILURE() << "no entry " << text;
    return nullptr;
  }
  const std::vector<std::string>& log() { return testHost().host().log().lines(); }

  // Waits 250 ms for the scene change. A failed ASSERT inside a helper leaves the helper, not the
  // test that called it.
  void openTerms() {
    tapOn(*entry("服務條款"));
    advance(250);
    ASSERT_EQ(sceneName(), "term_services");
  }
};

TEST(AboutVersionLine, IsTheNameDirectlyFollowedByTheVersion) {
  EXPECT_EQ(aboutVersionLine("青禾坊", "1.2"), "青禾坊1.2");
  EXPECT_EQ(aboutVersionLine("青禾坊", "2.0.1"), "青禾坊2.0.1");
  EXPECT_EQ(aboutVersionLine("青禾坊", ""), "青禾坊") << "no version text: the name alone";
}

// The last device field, "2.0.1", is the version that must turn up in the version line.
class AboutOnVersion201 : public About {
 protected:
  AboutOnVersion201()
      : About(engine::DeviceInfo{"test-device", engine::Platform::Android, engine::Hardware::Device,
                                 "7", "2.0.1"}) {}
};

TEST_F(AboutOnVersion201, ShowsTheIconTheVersionLineTheEntriesAndTheNotices) {
  EXPECT_TRUE(showsText("關於"));
  EXPECT_TRUE(showsText("青禾坊2.0.1"));
  EXPECT_EQ(about()->versionLine()->style().size, 18);
  EXPECT_EQ(testHost().host().stage().sceneLayer().find("about icon")->width(),
            AboutScene::kIconSize);
  std::vector<std::string> rows;
  std::vector<double> ys;
  for (engine::Button* row : about()->entries()) {
    rows.push_back(row->name());
    ys.push_back(row->y());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"給個好評", "意見回饋", "分享朋友", "服務條款"}));
  // Compares neighbours, so the rows may start at any height as long as each stands 50 below the
  // one before.
  for (std::size_t i = 1; i < ys.size(); ++i)
    EXPECT_DOUBLE_EQ(ys[i] - ys[i - 1], 50);
  EXPECT_TRUE(showsText(settings::kCopyright));
  EXPECT_TRUE(showsText(settings::kFeedbackEmail));
  EXPECT_EQ(myapp().reSce.back(), "about");
}

struct EntryCase {
  const char* entry;
  // The platform log's new line (the store page, the share), or none.
  const char* logged;
  // The scene on top 300 ms after the tap; a row that hands over to the platform stays on "about".
  const char* scene;
};

// GoogleTest finds this by name and prints the row's text for a failing case instead of the
// struct's raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << c.entry;
}

class AboutEntries : public About, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(AboutEntries, EachRunsItsAction) {
  const EntryCase& c = GetParam();
  // The count before the tap lets the test demand exactly one new log line, not just a matching
  // last one.
  const std::size_t before = log().size();
  engine::Button* row = entry(c.entry);
  tapOn(*row);
  // The darkening is checked before any time passes and must be gone 50 ms later.
  EXPECT_DOUBLE_EQ(row->area().alpha(), 1) << "the row darkens";
  EXPECT_EQ(row->area().fill().color, (engine::Color{0, 0, 0, 0.5}));
  advance(50);
  EXPECT_DOUBLE_EQ(row->area().alpha(), 0);
  advance(250);
  EXPECT_EQ(sceneName(), c.scene);
  // An empty string skips the log check. The terms row needs that, because showing the terms logs
  // "closeAd".
  if (*c.logged) {
    ASSERT_EQ(log().size(), before + 1);
    EXPECT_EQ(log().back(), c.logged);
  }
}

// These strings are globals because the table below keeps their c_str() pointers; they must be
// built before it and outlive the tests.
const std::string kStorePage = settings::kStorePageUrl;
const std::string kOpenStorePage = "openURL " + kStorePage;
const std::string kShared = "share 好用的素食店家找尋app,分享給你： | " + kStorePage;

INSTANTIATE_TEST_SUITE_P(Table, AboutEntries,
                         ::testing::Values(EntryCase{"給個好評", kOpenStorePage.c_str(), "about"},
                                           EntryCase{"意見回饋", kOpenStorePage.c_str(), "about"},
                                           EntryCase{"分享朋友", kShared.c_str(), "about"},
                                           EntryCase{"服務條款", "", "term_services"}));

class AboutOnIos : public About {
 protected:
  AboutOnIos()
      : About(engine::DeviceInfo{"test-device", engine::Platform::IOS, engine::Hardware::Device, "",
                                 "1.0.0"}) {}
};

// Expects the very line that the table expects on the default device, so the platform makes no
// difference here.
TEST_F(AboutOnIos, TheShareSheetGetsTheMessageAndTheStorePageOnly) {
  tapOn(*entry("分享朋友"));
  EXPECT_EQ(log().back(), kShared);
}

TEST_F(About, TheFeedbackAddressOpensAMailToIt) {
  tapOn(*about()->mailLink());
  EXPECT_EQ(log().back(), std::string("openURL mailto:") + settings::kFeedbackEmail);
  EXPECT_EQ(sceneName(), "about");
}

TEST(TermsOfService, HaveTheirThreeBlocks) {
  const std::vector<std::string> blocks = termsOfService("青禾坊");
  ASSERT_EQ(blocks.size(), 3u);
  const auto first = paragraphs(blocks[0]);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_NE(first[0].find("「青禾坊」"), std::string::npos);
  EXPECT_NE(first[1].find("下載"), std::string::npos);
  const auto kinds = paragraphs(blocks[1]);
  ASSERT_EQ(kinds.size(), 6u);
  // Paragraph i must begin with its number, as "1. " for i = 0. The three-character prefix fits
  // numbers of one digit.
  for (std::size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(kinds[i].substr(0, 3), std::to_string(i + 1) + ". ");
  const auto outside = paragraphs(blocks[2]);
  ASSERT_EQ(outside.size(), 2u);
  EXPECT_NE(outside[0].find("YouTube"), std::string::npos);
}

TEST_F(About, TheTermsScrollToTheirEndAndTheBackControlShowsTheSameAboutPage) {
  // Kept to compare addresses at the end: the about scene has to survive while the terms lie over
  // it.
  AboutScene* page = about();
  openTerms();
  EXPECT_TRUE(showsText("服務條款"));
  EXPECT_EQ(log().back(), "closeAd") << "the terms hide the banner when shown";
  EXPECT_EQ(app().history(), (std::vector<std::string>{"index", "about", "term_services"}));
  auto* terms = dynamic_cast<TermServicesScene*>(app().scenes().scene("term_services"));
  ASSERT_NE(terms, nullptr);
  engine::ScrollView* scroll = terms->scroll();
  ASSERT_GT(scroll->maxScrollY(), 0) << "the terms are longer than the screen";
  const auto& content = scroll->content();
  ASSERT_EQ(content.numChildren(), 3u);
  // The bottom edge of the previous block; the next one must begin 5 points under it.
  double below = 0;
  for (std::size_t i = 0; i < content.numChildren(); ++i) {
    const auto* block = static_cast<const engine::Text*>(content.child(i));
    EXPECT_EQ(block->style().size, 12);
    EXPECT_EQ(block->style().wrapWidth, 300);
    EXPECT_EQ(block->x(), 10);
    if (i > 0) {
      EXPECT_DOUBLE_EQ(block->y(), below + 5);
    }
    below = block->y() + block->height();
  }
  // Each drag pushes 300 points up and gets 1500 ms to settle. The limit of 20 turns a list that
  // doesn't move into a failed check instead of an endless loop.
  for (int i = 0; i < 20 && scroll->scrollY() < scroll->maxScrollY(); ++i) {
    drag(160, 420, 160, 120);
    advance(1500);
  }
  EXPECT_DOUBLE_EQ(scroll->scrollY(), scroll->maxScrollY());

  tapOn(*testHost().host().stage().sceneLayer().find("back"));
  advance(250);
  EXPECT_EQ(sceneName(), "about");
  EXPECT_EQ(about(), page) << "shown again, not built anew";
  EXPECT_EQ(app().history(), (std::vector<std::string>{"index", "about"}));
  // Going back removes the terms scene, whereas the about scene was kept.
  EXPECT_FALSE(app().scenes().hasScene("term_services"));
}

// The back key must leave the same history as the back control in the test above.
TEST_F(About, TheBackKeyLeavesTheTermsForTheAboutPage) {
  openTerms();
  backKey();
  advance(250);
  EXPECT_EQ(sceneName(), "about");
  EXPECT_EQ(app().history(), (std::vector<std::string>{"index", "about"}));
}

}  // namespace
}  // namespace qinghe::screens
