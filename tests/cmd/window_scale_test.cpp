/*
 * Checks, from a table of desktop sizes, which whole-number scale fitWindowScale picks for content
 * of 320 by 480 units.
 */
#include <gtest/gtest.h>

#include "engine/backends/sdl/sdl_window.h"

namespace {

struct ScaleCase {
  const char* name;
  int requested;
  int usableWidth;
  int usableHeight;
  int expected;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScale, IsTheLargestUpToTheRequestThatFitsTheDesktop) {
  const auto& c = GetParam();
  EXPECT_EQ(engine::fitWindowScale(c.requested, 320, 480, c.usableWidth, c.usableHeight),
            c.expected);
}

// At scale 2 the window is 640 by 960: too tall for 728, while 960 exactly still fits. A request
// of 4 drops to 2 on 2560 by 1400, since scale 3 needs a height of 1440. The result never falls
// below 1, and a desktop of 0 by 0 leaves the request alone.
INSTANTIATE_TEST_SUITE_P(Table, WindowScale,
                         ::testing::Values(ScaleCase{"fits", 2, 1920, 1050, 2},
                                           ScaleCase{"too_tall", 2, 1366, 728, 1},
                                           ScaleCase{"large_request", 4, 2560, 1400, 2},
                                           ScaleCase{"tiny_desktop_keeps_one", 2, 300, 400, 1},
                                           ScaleCase{"unknown_desktop", 3, 0, 0, 3},
                                           ScaleCase{"exact_fit", 2, 640, 960, 2}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
