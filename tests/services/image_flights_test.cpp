/*
 * Checks how calls for the same thumbnail share one download, using virtual time and scripted
 * answers. Each test asks through Flights, which gives every call its own lifetime and keeps its
 * answers apart, then moves the clock with settle and counts downloads and answers. The clock
 * stands still between two asks with no settle in between, so the second one finds the first
 * download still running.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/backend_api.h"
#include "services_fixture.h"

namespace qinghe::services {
namespace {

using testing::ApiFixture;

// Callers of one thumbnail, each with its own life, and what each was told.
struct Flights : ApiFixture {
  std::vector<std::unique_ptr<engine::Lifetime>> callers;
  // told[n] belongs to caller n: one entry is the normal end, none means the caller left or
  // cancelled, and two would expose a double answer.
  std::vector<std::vector<Result<ImageFile>>> told;

  // Asks for the thumbnail of id as a new caller; returns the caller's number.
  std::size_t ask(const std::string& id = "abc") {
    const std::size_t n = callers.size();
    callers.push_back(std::make_unique<engine::Lifetime>());
    // The slot must exist before the request goes out. The handler finds it by number, because a
    // later emplace_back can move the vectors inside told.
    told.emplace_back();
    ids.push_back(api.videoThumbnail(id, callers[n]->token(),
                                     [this, n](Result<ImageFile> r) { told[n].push_back(r); }));
    return n;
  }
  std::size_t downloads() const {
    std::size_t n = 0;
    // Cancelled and failed requests stay in this record, so the count is of downloads started, not
    // of downloads finished.
    for (const auto& r : http.requests())
      n += r.isDownload ? 1 : 0;
    return n;
  }
  // Runs parallel to callers and told; a call that joined a running download has 0 here.
  std::vector<engine::RequestId> ids;
};

TEST(ImageFlights, ACallWhileTheDownloadRunsJoinsItAndBothGetThePicture) {
  Flights f;
  f.http.succeed("vi/abc/mqdefault.jpg", "jpeg", {.delayMs = 50});
  f.ask();
  // 20 of the 50 ms pass, so the second call comes while the picture is still on its way.
  f.settle(20);
  f.ask();
  EXPECT_EQ(f.ids[1], 0u);
  EXPECT_EQ(f.api.thumbnailsInFlight(), 1u);
  f.settle();
  EXPECT_EQ(f.downloads(), 1u);
  for (const auto& got : f.told) {
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->path, f.temp.path() + "/vabc");
  }
  EXPECT_EQ(f.api.thumbnailsInFlight(), 0u);

  // Once saved, the file answers without a request.
  f.ask();
  f.settle();
  EXPECT_EQ(f.downloads(), 1u);
  ASSERT_EQ(f.told[2].size(), 1u);
  EXPECT_TRUE(f.told[2][0]);
}

TEST(ImageFlights, AFailureReachesEveryCallerAndALaterCallTriesAgain) {
  Flights f;
  f.http.fail("vi/abc/", "timed out", {.delayMs = 30});
  f.ask();
  f.ask();
  f.settle();
  ASSERT_EQ(f.told[0].size(), 1u);
  ASSERT_EQ(f.told[1].size(), 1u);
  EXPECT_FALSE(f.told[0][0]);
  EXPECT_FALSE(f.told[1][0]);
  EXPECT_EQ(f.told[1][0].error().kind, Failure::Kind::Network);

  // The failure is not kept: the third call starts a second download and meets this new answer.
  f.http.succeed("vi/abc/", "jpeg");
  f.ask();
  f.settle();
  EXPECT_EQ(f.downloads(), 2u);
  ASSERT_EQ(f.told[2].size(), 1u);
  EXPECT_TRUE(f.told[2][0]);
}

TEST(ImageFlights, TheDownloadGoesOnForTheCallersLeft) {
  Flights f;
  f.http.succeed("vi/abc/", "jpeg", {.delayMs = 50});
  f.ask();
  f.ask();
  // The caller that started it has gone.
  f.callers[0].reset();
  f.settle();
  ASSERT_EQ(f.told[1].size(), 1u);
  EXPECT_TRUE(f.told[1][0]);
  EXPECT_TRUE(f.told[0].empty());
  EXPECT_EQ(f.downloads(), 1u);
}

TEST(ImageFlights, CancellingTheStarterLeavesTheJoinedCallersTheirPicture) {
  Flights f;
  f.http.succeed("vi/abc/", "jpeg", {.delayMs = 50});
  f.ask();
  f.ask();
  // cancel reports true for the starter's id, yet the transfer runs on because the second caller
  // still waits for it.
  EXPECT_TRUE(f.api.cancel(f.ids[0]));
  f.settle();
  EXPECT_TRUE(f.told[0].empty());
  ASSERT_EQ(f.told[1].size(), 1u);
  EXPECT_TRUE(f.told[1][0]);
}

TEST(ImageFlights, WithEveryCallerGoneTheDownloadStopsAndTellsNobody) {
  Flights f;
  f.http.succeed("vi/abc/", "jpeg", {.delayMs = 50});
  f.ask();
  f.ask();
  f.callers.clear();
  f.settle();
  EXPECT_EQ(f.api.thumbnailsInFlight(), 0u);
  EXPECT_EQ(f.http.pending(), 0u);

  // Cancelling a download nobody joined drops it: a later call asks again.
  Flights g;
  g.http.succeed("vi/abc/", "jpeg", {.delayMs = 50});
  g.http.succeed("vi/abc/", "jpeg", {.delayMs = 50});
  g.ask();
  EXPECT_TRUE(g.api.cancel(g.ids[0]));
  // Checked before any settle: the entry has to vanish at once, or the next ask would join a dead
  // download.
  EXPECT_EQ(g.api.thumbnailsInFlight(), 0u);
  g.ask();
  g.settle();
  EXPECT_EQ(g.downloads(), 2u);
  EXPECT_TRUE(g.told[0].empty());
  ASSERT_EQ(g.told[1].size(), 1u);
}

TEST(ImageFlights, DifferentFilesDownloadSideBySide) {
  Flights f;
  f.http.succeed("vi/", "jpeg", {.delayMs = 20, .repeat = engine::Repeat::Always});
  f.ask("a");
  f.ask("b");
  EXPECT_EQ(f.api.thumbnailsInFlight(), 2u);
  f.settle();
  EXPECT_EQ(f.downloads(), 2u);
  EXPECT_TRUE(f.temp.exists("va"));
  EXPECT_TRUE(f.temp.exists("vb"));
}

}  // namespace
}  // namespace qinghe::services
