/*
 * Checks the event loop that runs timers, frame listeners and posted work. Tests move a virtual
 * clock with advance, which runs what falls due along the way, so no real time passes; pump runs
 * what is ready without moving the clock. Callbacks can carry an owner token and a label: the
 * token drops them once the owner is gone, and the label names them when they throw.
 */
#include "engine/core/event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct LoopFixture : ::testing::Test {
  VirtualClock clock;
  EventLoop loop{clock};
  std::vector<std::string> log;
};

TEST_F(LoopFixture, TimersFireInDueOrderAndEqualDueTimesInSetOrder) {
  loop.after(30, [&] { log.push_back("c30"); });
  loop.after(10, [&] { log.push_back("a10"); });
  loop.after(30, [&] { log.push_back("d30"); });
  loop.after(20, [&] { log.push_back("b20"); });
  // Stopping at 29 leaves both 30 ms timers waiting, which shows that a timer does not fire early.
  loop.advance(clock, 29);
  EXPECT_EQ(log, (std::vector<std::string>{"a10", "b20"}));
  loop.advance(clock, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a10", "b20", "c30", "d30"}));
}

TEST_F(LoopFixture, RepeatingTimerRunsItsIterationsAndCanBeCancelledFromItsHandler) {
  int runs = 0;
  TimerId id = 0;
  // A count of 0 repeats without limit. The handler reads id by reference, and id is set by the
  // time advance first runs it.
  id = loop.addTimer(20, 0, [&] {
    if (++runs == 3) loop.cancel(id);
  });
  loop.advance(clock, 1000);
  EXPECT_EQ(runs, 3);

  int limited = 0;
  loop.addTimer(10, 4, [&] { ++limited; });
  loop.advance(clock, 1000);
  EXPECT_EQ(limited, 4);
}

TEST_F(LoopFixture, CancelledTimerNeverRuns) {
  bool ran = false;
  const TimerId id = loop.after(50, [&] { ran = true; });
  EXPECT_TRUE(loop.cancel(id));
  // A second cancel finds nothing and says so with false.
  EXPECT_FALSE(loop.cancel(id));
  loop.advance(clock, 100);
  EXPECT_FALSE(ran);
}

TEST_F(LoopFixture, TimerSeesItsDueTimeOnTheClock) {
  TimeMs seen = -1;
  loop.after(250, [&] { seen = clock.now(); });
  loop.advance(clock, 1000);
  // The clock stops at the due time of 250 while the handler runs and reaches 1000 afterwards.
  EXPECT_EQ(seen, 250);
  EXPECT_EQ(clock.now(), 1000);
}

TEST_F(LoopFixture, CallbacksOfADestroyedOwnerAreDropped) {
  int runs = 0;
  {
    // The owner dies at the end of this block, before the loop has run, so its timer, frame
    // listener and posted call are all still pending.
    Lifetime owner;
    loop.after(
        10, [&] { ++runs; }, owner.token());
    loop.addFrameListener([&](TimeMs) { ++runs; }, owner.token());
    loop.post([&] { ++runs; }, owner.token());
  }
  loop.advance(clock, 100);
  EXPECT_EQ(runs, 0);
}

TEST_F(LoopFixture, ExceptionInAHandlerIsContainedAndTheLoopGoesOn) {
  std::vector<std::string> errors;
  loop.setErrorListener([&](const std::string& label, const std::string& what) {
    errors.push_back(label + ": " + what);
  });
  // The empty token means no owner, so the timer runs and its exception goes to the error listener
  // under this label.
  loop.after(
      10, [] { throw std::runtime_error("boom"); }, {}, "bad timer");
  loop.after(20, [&] { log.push_back("after"); });
  loop.advance(clock, 30);
  EXPECT_EQ(errors, (std::vector<std::string>{"bad timer: boom"}));
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

TEST_F(LoopFixture, AFrameListenerThatAddsListenersAndThrowsIsReportedByItsLabel) {
  std::vector<std::string> errors;
  loop.setErrorListener(
      [&](const std::string& label, const std::string&) { errors.push_back(label); });
  const std::string label = "frame listener with a long label that lives on the heap";
  bool first = true;
  loop.addFrameListener(
      [&](TimeMs) {
        if (!first) return;
        first = false;
        // Adding 64 listeners from inside a listener can make the loop's storage grow while this
        // one is still running; its label must survive that to be reported.
        for (int i = 0; i < 64; ++i)
          loop.addFrameListener([](TimeMs) {});
        throw std::runtime_error("boom");
      },
      {}, label);
  loop.advance(clock, 20);
  // Frames fall at 0 and 17 within the 20 ms, but the second call returns early, so one error is
  // expected.
  EXPECT_EQ(errors, (std::vector<std::string>{label}));
}

TEST_F(LoopFixture, AnErrorListenerThatThrowsDoesNotStopTheLoop) {
  int reports = 0;
  loop.setErrorListener([&](const std::string&, const std::string&) {
    ++reports;
    throw std::runtime_error("listener failed too");
  });
  loop.after(
      10, [] { throw std::runtime_error("boom"); }, {}, "bad timer");
  loop.after(20, [&] { log.push_back("after"); });
  EXPECT_NO_THROW(loop.advance(clock, 30));
  // The listener's own exception is swallowed and not reported again, which would otherwise loop.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
}

TEST_F(LoopFixture, FramesRunAtSixtyPerSecond) {
  std::vector<TimeMs> frames;
  loop.addFrameListener([&](TimeMs t) { frames.push_back(t); });
  loop.advance(clock, 100);
  // Frame times are multiples of 1000 / 60 rounded up to whole milliseconds: 16.67 gives 17 and
  // 33.33 gives 34, while 50 is exact.
  ASSERT_EQ(frames.size(), 7u);  // 0, 17, 34, 50, 67, 84, 100
  EXPECT_EQ(frames.front(), 0);
  EXPECT_EQ(frames.back(), 100);
}

TEST_F(LoopFixture, WorkPostedFromAnotherThreadRunsOnThePump) {
  bool ran = false;
  // Joining first means the post is complete and ran is not touched by two threads at once.
  std::thread([&] { loop.post([&] { ran = true; }); }).join();
  EXPECT_FALSE(ran);
  loop.pump();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace engine
