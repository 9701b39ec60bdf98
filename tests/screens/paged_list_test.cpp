/*
 * Puts a paged list into a small screen of its own and checks what it asks for, builds and shows.
 * The screen gives the list three callbacks: one sends the request for a page, one draws the
 * records from a given index on, and one is told how each answer ended. The last two write to a
 * log kept by the fixture. A test sets its answers, opens the screen, then scrolls to the end,
 * taps the failure text or calls the list directly, and compares the requested addresses and the
 * log with what it expects.
 */
#include "screens/paged_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/rect.h"
#include "tests/screens/support/screen_fixture.h"

namespace qinghe::screens {
namespace {

using testing::listAnswer;
using testing::storeRecords;

constexpr const char* kList = "favorites/meal";
constexpr double kRowHeight = 60;

// What the list did, kept by the test so it outlives the scene.
struct ListLog {
  // (from, records held) of each build.
  std::vector<std::pair<std::size_t, std::size_t>> builds;
  // One entry per answer: nothing on success, else the failure.
  std::vector<std::optional<services::Failure>> answers;
};

// A screen whose whole body is one paged list of favourites, drawing a text per store.
class ListScene final : public app::AppScene {
 public:
  ListScene(app::App& app, EmptyList empty, ListLog& log)
      : AppScene(app), empty_(empty), log_(log) {}

  void create(const engine::SceneParams&) override {
    PagedList<services::StoreSummary>::Options o;
    o.view.top = 40;
    o.view.width = stage().contentWidth();
    o.view.height = 400;
    o.name = "test list";
    o.empty = empty_;
    // The list's owner token travels with the request. That ties the two together, so an answer
    // still on its way is dropped when the list's screen is removed.
    o.request = [this](std::string_view token, engine::Token owner,
                       services::BackendApi::Handler<services::StoreList> handler) {
      return api().favouriteStores(owner, token, std::move(handler));
    };
    // Binds the log itself and not the scene, so the callback writes straight to the fixture's
    // record.
    o.build = [&log = log_](const services::StoreList& held, std::size_t from,
                            engine::ScrollView& scroll) {
      log.builds.emplace_back(from, held.result.size());
      // Rows of earlier pages are already in the view, so drawing starts at `from`, which is 0 for
      // the first records.
      for (std::size_t i = from; i < held.result.size(); ++i) {
        auto* row = scroll.content().add<engine::Text>(held.result[i].name, engine::TextStyle{});
        // The middle of row i, counted over the whole held list. Row 9 sits at 570 and row 10, the
        // first of a second page, at 630 directly below it.
        row->setPosition(100, kRowHeight * (static_cast<double>(i) + 0.5));
      }
    };
    o.onAnswer = [&log = log_](const std::optional<services::Failure>& f) {
      log.answers.push_back(f);
    };
    // The list is made here because it needs the scene's view and the stage's width. Until then
    // the optional is empty.
    list.emplace(*this, view(), std::move(o));
    // Starts the first load, which the tests count as urls()[0].
    list->reload();
  }

  std::optional<PagedList<services::StoreSummary>> list;

 private:
  EmptyList empty_;
  ListLog& log_;
};

class PagedListTest : public testing::ScreenFixture {
 protected:
  // Prepares the app state and the service settings without boot() and goes straight to the list's
  // screen. Registering it on every call lets each case pass its own `empty`.
  void open(EmptyList empty = EmptyList::NoData) {
    app::fillMyapp(myapp(), {}, "test-device");
    app().refreshServiceConfig();
    app().registerScene(
        "paged", [this, empty](app::App& a) { return std::make_unique<ListScene>(a, empty, log); });
    app().gotoScene("paged");
    advance(16);
  }
  PagedList<services::StoreSummary>& list() {
    auto* scene = dynamic_cast<ListScene*>(app().scenes().scene("paged"));
    EXPECT_NE(scene, nullptr);
    return *scene->list;
  }
  // Reads the scroll view afresh, as a reload replaces it. The drag of 100 units at the lowest
  // offset is what makes the list ask for its next page, and 400 ms let a prompt answer come in.
  void scrollToEnd() {
    engine::ScrollView& view = *list().scroll();
    view.setScrollY(view.maxScrollY());
    drag(160, 300, 160, 200);
    advance(400);
  }
  std::vector<std::string> urls() { return urlsTo(kList); }

  ListLog log;
};

TEST_F(PagedListTest, LoadsTheFirstPageThenTheNextAtTheEndOfTheList) {
  // The delay leaves the page on its way after open(), which moves time by 16 ms, so the loading
  // state can be seen.
  answer(kList, listAnswer(storeRecords(10), "p2"), 100);
  open();
  ASSERT_EQ(urls().size(), 1u);
  EXPECT_EQ(urls()[0].find("pageToken"), std::string::npos);
  EXPECT_TRUE(list().loading());
  EXPECT_EQ(overlayName(), "loadProgress");

  advance(200);
  EXPECT_FALSE(list().loading());
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(log.builds, (decltype(log.builds){{0, 10}}));
  EXPECT_TRUE(showsText("店家s1"));
  EXPECT_EQ(list().held()->nextPageToken, "p2");

  answer(kList, listAnswer(storeRecords(5, "b"), ""));
  scrollToEnd();
  ASSERT_EQ(urls().size(), 2u);
  EXPECT_NE(urls()[1].find("&pageToken=p2"), std::string::npos);
  // The second pair starts at 10: the five new records are added below the ten already drawn, and
  // nothing is drawn twice.
  EXPECT_EQ(log.builds, (decltype(log.builds){{0, 10}, {10, 15}}));
  EXPECT_EQ(list().held()->result.size(), 15u);
  EXPECT_EQ(overlayName(), "");

  // The last page had no token.
  scrollToEnd();
  EXPECT_EQ(urls().size(), 2u);
}

TEST_F(PagedListTest, AsksForNoPageWhileOneIsUnderWay) {
  answer(kList, listAnswer(storeRecords(10), "p2"), 100);
  open();
  list().loadNext();  // no list held yet
  EXPECT_EQ(urls().size(), 1u);
  advance(200);

  answer(kList, listAnswer(storeRecords(5, "b"), "p3"), 500);
  list().loadNext();
  // This call falls within the 500 ms of the one before and is ignored, not kept for later. The
  // log shows a single further page once the answer is in.
  list().loadNext();
  EXPECT_EQ(urls().size(), 2u);
  advance(600);
  EXPECT_EQ(log.builds, (decltype(log.builds){{0, 10}, {10, 15}}));
}

TEST_F(PagedListTest, AnEmptyFirstPageShowsNoDataOrGoesToTheBuilder) {
  const struct {
    EmptyList empty;
    bool noData;
    std::size_t builds;
  } cases[] = {{EmptyList::NoData, true, 0}, {EmptyList::Builder, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.noData ? "NoData" : "Builder");
    log = {};
    // Removing the old screen makes open() build one with this case's choice. The log is cleared
    // as well, because it belongs to the fixture and outlives the screen.
    app().scenes().removeScene("paged");
    answer(kList, listAnswer({}, ""));
    open(c.empty);
    advance(16);
    EXPECT_EQ(showsText("查無資料"), c.noData);
    EXPECT_EQ(log.builds.size(), c.builds);
    // An empty page is still an answer, so a list is held, only without records. After a failed
    // first page there is none.
    ASSERT_TRUE(list().held());
    EXPECT_TRUE(list().held()->result.empty());
  }
}

TEST_F(PagedListTest, EmptyPagesWithATokenShowOneNoDataAndThreeInARowEndTheList) {
  answer(kList, listAnswer({}, "p2"));
  open();
  advance(16);
  answer(kList, listAnswer({}, "p3"));
  scrollToEnd();
  answer(kList, listAnswer({}, "p4"));
  scrollToEnd();
  ASSERT_EQ(urls().size(), 3u);
  EXPECT_NE(urls()[2].find("&pageToken=p3"), std::string::npos);
  const auto texts = visibleTexts();
  // Three empty pages were answered, but the text is drawn once and not once for each page.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "查無資料"), 1);
  EXPECT_TRUE(log.builds.empty());
  // The first page counts too, so p2, p3 and p4 came with three empty pages in a row. The list
  // ends although the last answer named a token.
  EXPECT_FALSE(list().held()->hasNextPage());

  // The end of the list asks for nothing more.
  answer(kList, listAnswer(storeRecords(2), "p5"));
  scrollToEnd();
  EXPECT_EQ(urls().size(), 3u);
  EXPECT_EQ(overlayName(), "");
}

TEST_F(PagedListTest, RecordsAfterEmptyPagesTakeTheNoDataPlaceAndStartTheCountAgain) {
  answer(kList, listAnswer({}, "p2"));
  open();
  advance(16);
  answer(kList, listAnswer({}, "p3"));
  scrollToEnd();
  answer(kList, listAnswer(storeRecords(3), "p4"));
  scrollToEnd();
  EXPECT_FALSE(showsText("查無資料"));
  EXPECT_TRUE(showsText("店家s1"));
  // The empty pages built nothing, so the first records to arrive are drawn from index 0.
  EXPECT_EQ(log.builds, (decltype(log.builds){{0, 3}}));

  // Two empty pages after records leave the list open; the third in a row ends it.
  for (const char* next : {"p5", "p6", "p7"}) {
    // On the three passes 0, 1 and 2 empty pages have come in since the records, so the list is
    // still open each time.
    ASSERT_TRUE(list().held()->hasNextPage());
    answer(kList, listAnswer({}, next));
    scrollToEnd();
  }
  // Three requests before the loop and three in it. Records are already on the screen, so the
  // empty pages add neither the no-data text nor a build.
  EXPECT_EQ(urls().size(), 6u);
  EXPECT_FALSE(list().held()->hasNextPage());
  EXPECT_FALSE(showsText("查無資料"));
  EXPECT_EQ(log.builds.size(), 1u);

  // A reload starts the count again.
  answer(kList, listAnswer({}, "q2"));
  list().reload();
  advance(16);
  EXPECT_TRUE(list().held()->hasNextPage());
  EXPECT_TRUE(showsText("查無資料"));
}

TEST_F(PagedListTest, AFailedPageKeepsTheListAndTheTokenAndTheNextEndAsksAgain) {
  answer(kList, listAnswer(storeRecords(10), "p2"));
  open();
  advance(16);
  // The answer arrives as JSON but reports an error, so it counts as refused and its message
  // reaches onAnswer.
  answer(kList, R"({"error":true,"msg":"invalid pageToken"})");
  scrollToEnd();
  ASSERT_EQ(urls().size(), 2u);
  ASSERT_EQ(log.answers.size(), 2u);
  ASSERT_TRUE(log.answers[1]);
  EXPECT_EQ(log.answers[1]->kind, services::Failure::Kind::Refused);
  EXPECT_EQ(log.answers[1]->msg, "invalid pageToken");
  EXPECT_EQ(overlayName(), "");
  EXPECT_EQ(list().held()->result.size(), 10u);
  EXPECT_EQ(list().held()->nextPageToken, "p2");
  EXPECT_EQ(log.builds.size(), 1u);
  EXPECT_TRUE(showsText("店家s10"));

  answer(kList, listAnswer(storeRecords(3, "b"), ""));
  scrollToEnd();
  ASSERT_EQ(urls().size(), 3u);
  // The token of the failed page is sent again, so no page is skipped.
  EXPECT_NE(urls()[2].find("&pageToken=p2"), std::string::npos);
  EXPECT_FALSE(log.answers[2]);
  EXPECT_EQ(log.builds.back(), (std::pair<std::size_t, std::size_t>{10, 13}));
}

constexpr const char* kNetworkText = "網路異常,請稍候再次嘗試";

// How a page can fail to arrive.
struct FailedAnswer {
  const char* name;
  engine::HttpResponse response;
  // Virtual time until the answer comes.
  engine::TimeMs delayMs = 0;
};

// Each of these must end in the same network text. A status of 200 is not enough: the body must be
// JSON, have the form of a page and stay within the size limit, which the padding alone fills
// before the text around it is added. A result holding values of which none is a record counts as
// a failure, unlike an empty result. The last answer comes after 600 seconds, so the list has to
// give up by itself.
std::vector<FailedAnswer> failedAnswers() {
  const auto status = [](int code, std::string body) {
    return engine::HttpResponse{.status = code, .body = std::move(body)};
  };
  return {
      {"closed connection", {.isError = true, .errorMessage = "connection closed"}},
      {"HTTP error", status(500, "Internal Server Error")},
      {"refusal", status(200, R"({"error":true,"msg":"invalid pageToken"})")},
      {"not JSON", status(200, "<html>502 Bad Gateway</html>")},
      {"not a page", status(200, R"({"result":"none"})")},
      {"no readable record", status(200, R"({"result":[3,"x",null]})")},
      {"over the size limit",
       status(200,
              R"({"result":[],"pad":")" + std::string(services::kMaxAnswerBytes, 'x') + R"("})")},
      {"no answer", status(200, R"({"result":[]})"), 600'000},
  };
}

TEST_F(PagedListTest, AFailedFirstPageShowsTheNetworkTextWhoseTapLoadsItAgain) {
  for (const FailedAnswer& c : failedAnswers()) {
    SCOPED_TRACE(c.name);
    log = {};
    app().scenes().removeScene("paged");
    http().clearAnswers();
    // Requests and set answers outlive the screen, so both are cleared, or urls() would also count
    // the previous case.
    http().clearRequests();
    http().answer(kList, c.response, {.delayMs = c.delayMs});
    open();
    // Waits out the whole deadline for every case. Prompt failures are in long before, and the
    // answer that does not come in time has run out by then.
    advance(PagedListCore::kAnswerDeadlineMs);
    EXPECT_FALSE(list().loading());
    EXPECT_EQ(overlayName(), "");
    EXPECT_TRUE(showsText(kNetworkText));
    EXPECT_FALSE(showsText("查無資料"));
    EXPECT_FALSE(list().held());
    ASSERT_EQ(log.answers.size(), 1u);
    EXPECT_TRUE(log.answers[0]);
    // The end of the list asks for nothing: only the tap does.
    scrollToEnd();
    EXPECT_EQ(urls().size(), 1u);

    // Takes away the failing answer so that it cannot serve the retry.
    http().clearAnswers();
    answer(kList, listAnswer(storeRecords(2), "p2"));
    ASSERT_NE(list().failure(), nullptr);
    tapOn(*list().failure());
    advance(16);
    ASSERT_EQ(urls().size(), 2u);
    EXPECT_EQ(urls()[1].find("pageToken"), std::string::npos);
    EXPECT_FALSE(showsText(kNetworkText));
    EXPECT_TRUE(showsText("店家s1"));
    EXPECT_EQ(list().held()->nextPageToken, "p2");
  }
}

TEST_F(PagedListTest, AFailedLaterPageShowsTheNetworkTextBelowTheCardsThatStay) {
  answer(kList, listAnswer(storeRecords(10), "p2"));
  open();
  advance(16);
  fail(kList);
  scrollToEnd();
  ASSERT_EQ(urls().size(), 2u);
  EXPECT_TRUE(showsText("店家s10"));
  // In a strip over the foot of the view; the end of the list asked once.
  ASSERT_NE(visibleText(kNetworkText), nullptr);
  const engine::Button& strip = *list().failure();
  // The view begins at 40 and is 400 high, so the lower edge of the strip must lie at 440 whatever
  // its own height.
  EXPECT_DOUBLE_EQ(strip.y() + strip.area().height(), 40 + 400);
  EXPECT_EQ(list().held()->result.size(), 10u);

  // A tap asks for the same page again; its records take the text's place.
  answer(kList, listAnswer(storeRecords(3, "b"), ""));
  tapOn(*list().failure());
  advance(16);
  ASSERT_EQ(urls().size(), 3u);
  EXPECT_NE(urls()[2].find("&pageToken=p2"), std::string::npos);
  // Once the retry succeeds the strip is gone, not merely hidden behind the new records.
  EXPECT_EQ(list().failure(), nullptr);
  EXPECT_FALSE(showsText(kNetworkText));
  EXPECT_EQ(log.builds.back(), (std::pair<std::size_t, std::size_t>{10, 13}));

  // A reload after a failed page starts from a clean view.
  fail(kList);
  list().reload();
  advance(16);
  EXPECT_TRUE(showsText(kNetworkText));
  EXPECT_FALSE(showsText("店家s1"));
}

TEST_F(PagedListTest, AReloadStartsAgainInANewViewAndDropsTheAnswerOnItsWay) {
  answer(kList, listAnswer(storeRecords(10), "p2"));
  open();
  advance(16);
  answer(kList, listAnswer(storeRecords(5, "late"), ""), 500);
  answer(kList, listAnswer(storeRecords(2, "new"), ""));
  // Answers are used in the order they were set: the delayed "late" page goes to this call and the
  // prompt "new" one to the reload.
  list().loadNext();
  const engine::ScrollView* before = list().scroll();
  list().reload();
  // The old pointer is only compared, never followed, since its view has been replaced.
  EXPECT_NE(list().scroll(), before);
  EXPECT_EQ(list().scroll()->content().numChildren(), 0u);
  EXPECT_FALSE(list().held());
  ASSERT_EQ(urls().size(), 3u);
  EXPECT_EQ(urls()[2].find("pageToken"), std::string::npos);

  // Well past the 500 ms of the late page. Had that been let through, its five records would have
  // followed the two new ones as a build of {2, 7}.
  advance(1000);
  EXPECT_EQ(log.builds, (decltype(log.builds){{0, 10}, {0, 2}}));
  EXPECT_EQ(list().held()->result.size(), 2u);
  EXPECT_TRUE(showsText("店家new1"));
  EXPECT_FALSE(showsText("店家s1"));
  EXPECT_FALSE(showsText("店家late1"));
}

TEST_F(PagedListTest, ADestroyedScreenDropsTheAnswerOnItsWay) {
  answer(kList, listAnswer(storeRecords(10), "p2"), 500);
  open();
  ASSERT_EQ(http().pending(), 1u);
  app().scenes().removeScene("paged");
  // The request is dropped at the removal itself, before time moves on. Waiting past its 500 ms
  // then shows that neither callback is run.
  EXPECT_EQ(http().pending(), 0u);
  advance(1000);
  EXPECT_TRUE(log.builds.empty());
  EXPECT_TRUE(log.answers.empty());
}

}  // namespace
}  // namespace qinghe::screens
