/*
 * Checks that hosts made for tests keep their clocks and replies apart, that a request for
 * multi-touch made on the host reaches the dispatcher of the same TestHost, and that a Host
 * lacking a required part throws and names it.
 */
#include "engine/host/test_host.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace engine {
namespace {

TEST(TestHost, RunsTwoAppsSideBySide) {
  TestHost a;
  TestHost b;
  a.http().succeed("version", "3");
  std::string answer;
  a.host().http().request({HttpMethod::Get, "http://x/v1/version"},
                          [&](const HttpResponse& r) { answer = r.body; });
  // Moving b's clock must not deliver a's reply, which arrives only once a's own clock moves.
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

TEST(Host, NamesTheTextEngineOrImageSourceItWasNotGiven) {
  struct Case {
    bool text, images;
    const char* named;
  };
  for (const Case c : {Case{false, true, "text engine"}, Case{true, false, "image source"}}) {
    HostParts parts;
    parts.clock = std::make_unique<VirtualClock>();
    if (c.text) parts.text = std::make_unique<TextEngine>();
    if (c.images) parts.images = std::make_unique<ImageCache>();
    try {
      Host host(std::move(parts));
      // Reached only if the constructor did not throw, which would otherwise pass unnoticed.
      ADD_FAILURE() << "made a host without a " << c.named;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace engine
