/*
 * Checks that test hosts keep clock, loop and HTTP answers to themselves, and that a multi-touch
 * request reaches the touch dispatcher.
 */
#include "engine/host/test_host.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(TestHost, RunsTwoAppsSideBySide) {
  TestHost a;
  TestHost b;
  a.http().succeed("version", "3");
  std::string answer;
  a.host().http().request({HttpMethod::Get, "http://x/v1/version"},
                          [&](const HttpResponse& r) { answer = r.body; });
  // Advancing b must not deliver the reply waiting in a, which arrives once a's own clock moves.
  b.advance(100);
  EXPECT_EQ(answer, "");
  a.advance(1);
  EXPECT_EQ(answer, "3");
  EXPECT_EQ(a.clock().now(), 1);
  EXPECT_EQ(b.clock().now(), 100);
}

TEST(TestHost, MultiTouchRequestReachesTheTouchDispatcher) {
  TestHost t;
  EXPECT_EQ(t.touch().multiTouch(), MultiTouch::Off);
  t.host().multiTouch().enable();
  EXPECT_EQ(t.touch().multiTouch(), MultiTouch::On);
}

}  // namespace
}  // namespace engine
