/*
 * Checks what becomes of an answer when the screen that asked, or the client itself, is destroyed
 * first, and how pictures are cached as files in the temporary directory. Each test scripts the
 * HTTP answers, makes calls, and then settles the fixture so that waiting answers are delivered. A
 * picture is stored under "v" plus its name, and a file already there takes the place of a
 * request.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/net/download_file.h"
#include "services/backend_api.h"
#include "services_fixture.h"

namespace qinghe::services {
namespace {

using testing::ApiFixture;

// Stands for a screen: its state lives on the heap and dies with it, so ASan reports any
// answer that reaches it afterwards.
struct Screen {
  // Its token goes with each call and ties the answer to this object's life.
  engine::Lifetime lifetime;
  std::unique_ptr<int> answers = std::make_unique<int>(0);
};

TEST(BackendLifetime, AnswerAfterTheScreenIsGoneNeverTouchesIt) {
  ApiFixture f;
  f.http.succeed("InsidePages", R"({"result":[{"name":"x"}]})", {.delayMs = 50});
  f.http.succeed("bg.jpg", "bytes", {.delayMs = 50});
  auto screen = std::make_unique<Screen>();
  // The callbacks hold this raw pointer on purpose: a late answer would write to freed memory,
  // which ASan reports, so the count itself is not checked.
  int* answers = screen->answers.get();
  f.api.storeDetail("k", screen->lifetime.token(), [answers](Result<StoreDetail>) { ++*answers; });
  f.api.activityImage("bg.jpg", screen->lifetime.token(),
                      [answers](Result<ImageFile>) { ++*answers; });
  // At 10 ms both answers, due at 50 ms, are still outstanding when the screen goes; the later 100
  // ms run past their time.
  f.settle(10);
  screen.reset();
  f.settle(100);
  EXPECT_EQ(f.http.pending(), 0u);
}

TEST(BackendLifetime, CachedImageAnswerIsDroppedWithTheScreenToo) {
  ApiFixture f;
  // With the file in place no HTTP answer is scripted; the answer comes from the loop, after the
  // screen is gone.
  ASSERT_EQ(engine::writeFileWhole(f.temp.path(), "vseen.jpg", "x"), "");
  auto screen = std::make_unique<Screen>();
  int* answers = screen->answers.get();
  f.api.activityImage("seen.jpg", screen->lifetime.token(),
                      [answers](Result<ImageFile>) { ++*answers; });
  screen.reset();
  f.settle();
}

TEST(BackendLifetime, ClientMayGoBeforeItsAnswers) {
  ApiFixture f;
  f.http.succeed("syssum", R"({"mealsum":3})", {.delayMs = 20});
  std::optional<Result<Counts>> got;
  {
    // Destroyed at the end of this block, before its answer is due at 20 ms; the fixture's http
    // and loop live on, and so does `got`.
    BackendApi shortLived{f.http, f.loop, f.temp, f.config};
    shortLived.counts({}, [&](Result<Counts> r) { got = r; });
  }
  f.settle();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->mealsum, 3);
}

TEST(ImageCache, ExistingFileIsUsedWithoutARequest) {
  ApiFixture f;
  ASSERT_EQ(engine::writeFileWhole(f.temp.path(), "vabc", "jpeg"), "");
  std::optional<Result<ImageFile>> got;
  const auto id = f.api.videoThumbnail("abc", {}, [&](Result<ImageFile> r) { got = r; });
  // 0 stands for no request, as the file was found.
  EXPECT_EQ(id, 0u);
  // Never from inside the call.
  EXPECT_FALSE(got);
  f.settle();
  EXPECT_TRUE(f.http.requests().empty());
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->path, f.temp.path() + "/vabc");
}

TEST(ImageCache, MissingFileIsDownloadedOnceThenCached) {
  ApiFixture f;
  f.http.succeed("image/test/p.jpg", "picture");
  std::optional<Result<ImageFile>> got;
  f.api.activityImage("p.jpg", {}, [&](Result<ImageFile> r) { got = r; });
  f.settle();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->fileName, "vp.jpg");
  EXPECT_EQ(f.temp.read("vp.jpg"), "picture");

  // Cleared so that the check below can only pass by a second answer.
  got.reset();
  f.api.activityImage("p.jpg", {}, [&](Result<ImageFile> r) { got = r; });
  f.settle();
  EXPECT_EQ(f.http.requests().size(), 1u);
  ASSERT_TRUE(got && *got);
}

TEST(ImageCache, FailedDownloadAndUnsafeNamesFail) {
  ApiFixture f;
  f.http.fail("image/test/");
  std::vector<Result<ImageFile>> got;
  auto keep = [&](Result<ImageFile> r) { got.push_back(r); };
  f.api.activityImage("lost.jpg", {}, keep);
  // "v" + a name with a folder separator would leave the temporary directory.
  f.api.activityImage("../../etc/passwd", {}, keep);
  f.settle();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0]);
  EXPECT_FALSE(got[1]);
  // Only lost.jpg was requested; the name with folder separators failed without reaching HTTP.
  EXPECT_EQ(f.http.requests().size(), 1u);
  EXPECT_FALSE(f.temp.exists("vlost.jpg"));
}

}  // namespace
}  // namespace qinghe::services
