#include "app/shell/overlay_openings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/overlay_watch.h"
#include "engine/scene/scene.h"

namespace qinghe::app::testing {
namespace {

struct Params {
  std::string key;
};
struct Answers {
  std::function<void(int)> chosen;
};
using Opening = OverlayOpening<Params, Answers>;
using OtherOpening = OverlayOpening<int, Answers>;

TEST(OverlayOpenings, EachOpeningIsTakenOnceByTheParametersThatNameIt) {
  OverlayOpenings openings;
  const engine::SceneParams first = openings.hold(Opening{{"k1"}, {}, {}});
  const engine::SceneParams second = openings.hold(Opening{{"k2"}, {}, {}});
  EXPECT_EQ(openings.size(), 2u);
  EXPECT_EQ(openings.take<Opening>(second).params.key, "k2");
  EXPECT_EQ(openings.take<Opening>(first).params.key, "k1");
  // Taken already, or never held: the default opening.
  EXPECT_EQ(openings.take<Opening>(first).params.key, "");
  EXPECT_EQ(openings.size(), 0u);
}

TEST(OverlayOpenings, ParametersNamingNoneOfThatTypeGiveTheDefault) {
  struct Case {
    const char* name;
    engine::SceneParams params;
  };
  OverlayOpenings openings;
  const engine::SceneParams other = openings.hold(OtherOpening{7, {}, {}});
  for (const Case& c :
       {Case{"none", engine::SceneParams::object()},
        Case{"not an object", engine::SceneParams::array()}, Case{"a text id", {{"opening", "1"}}},
        Case{"an unknown id", {{"opening", 99}}}, Case{"another type", other}}) {
    const Opening taken = openings.take<Opening>(c.params);
    EXPECT_EQ(taken.params.key, "") << c.name;
    EXPECT_FALSE(taken.answers.chosen) << c.name;
  }
}

TEST(OverlayOpenings, AnAnswerNeverRunsOnceItsOwnerHasGoneNorAreItsOpeningsKept) {
  OverlayOpenings openings;
  std::vector<int> heard;
  auto owner = std::make_unique<engine::Lifetime>();
  const engine::Token token = owner->token();
  const engine::SceneParams params = openings.hold(
      Opening{{"k"},
              {boundAnswer(token, std::function<void(int)>([&](int n) { heard.push_back(n); }))},
              token});
  Opening taken = openings.take<Opening>(params);
  taken.answers.chosen(1);
  openings.hold(Opening{{"never made"}, {}, token});
  owner.reset();
  taken.answers.chosen(2);
  EXPECT_EQ(heard, std::vector<int>{1});
  // The opening of a gone opener is dropped at the next one.
  openings.hold(Opening{{"next"}, {}, {}});
  EXPECT_EQ(openings.size(), 1u);
  // An empty answer does nothing.
  boundAnswer(engine::Token{}, std::function<void(int)>{})(3);
}

TEST(OverlayWatch, OnlyTheListenersOfThatScreenWhileTheyLiveHearIt) {
  OverlayWatch watch;
  engine::Scene a;
  engine::Scene b;
  std::vector<std::string> heard;
  auto gone = std::make_unique<engine::Lifetime>();
  watch.listen(a, a.token(), [&](PanelMoment m) {
    heard.push_back(m == PanelMoment::Began ? "a began" : "a ended");
  });
  watch.listen(b, b.token(), [&](PanelMoment) { heard.push_back("b"); });
  watch.listen(a, gone->token(), [&](PanelMoment) { heard.push_back("gone"); });
  gone.reset();
  watch.tell(&a, PanelMoment::Began);
  watch.tell(nullptr, PanelMoment::Ended);
  watch.tell(&a, PanelMoment::Ended);
  EXPECT_EQ(heard, (std::vector<std::string>{"a began", "a ended"}));
}

}  // namespace
}  // namespace qinghe::app::testing
