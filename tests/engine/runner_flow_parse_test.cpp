/*
 * Pins down how flow text becomes a list of steps and how mistakes in it are worded. One long flow
 * covers the step names and spot-checks the fields they fill; a table pairs bad texts with the
 * exact message expected; the last tests read flows from disk. A failed parse gives an error and
 * no steps, and the error names the line where there is one to name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "engine/runner/flow.h"

namespace engine {
namespace {

TEST(FlowParse, ReadsEveryStepKind) {
  const auto flow = parseFlow(R"(# a tour
- wait: 1500
- assertVisible: "附近店家"
- assertNotVisible: "查無資料"
- tapOn: "依評分"
- tapOn: {image: "images/search_w.png"}
- tapOn: {point: [290, 440]}
- swipe: {from: [160, 400], to: [160, 100], duration: 300}
- swipe: {from: [1, 2], to: [3, 4]}
- back
- inputText: "素食"
- pressKey: done
- alert: "確定"
- setLocation: {latitude: 25.03, longitude: 121.56}
- locationError
- resume
- takeScreenshot: index
- dumpTree: index.json
- assertVisible: {image: images/back.png}
- pinch: {center: [160, 240], from: 60, to: 180, duration: 400}
- pinch: {center: [100, 200], from: 150.5, to: 40}
- network: off
- network: hold
- network: on
)");
  ASSERT_TRUE(flow.ok()) << flow.error;
  ASSERT_EQ(flow.steps.size(), 23u);
  // The checks go by position in the flow above, so a step inserted midway shifts every later
  // index; adding at the end leaves them alone.
  const auto& s = flow.steps;
  EXPECT_EQ(s[0].kind, StepKind::Wait);
  EXPECT_EQ(s[0].ms, 1500);
  EXPECT_EQ(s[0].line, 2);
  EXPECT_EQ(s[1].kind, StepKind::AssertVisible);
  EXPECT_EQ(s[1].text, "附近店家");
  EXPECT_EQ(s[2].kind, StepKind::AssertNotVisible);
  // A bare string after tapOn means a text on screen; the map forms choose an image or a point
  // instead.
  EXPECT_EQ(s[3].target, Target::Text);
  EXPECT_EQ(s[4].target, Target::Image);
  // The image path travels in the same field that holds the text for a text target.
  EXPECT_EQ(s[4].text, "images/search_w.png");
  EXPECT_EQ(s[5].target, Target::Point);
  // from serves several kinds of step: the point of a tap, the start of a swipe and, further down,
  // the centre of a pinch.
  EXPECT_EQ(s[5].from, (Point{290, 440}));
  EXPECT_EQ(s[6].kind, StepKind::Swipe);
  EXPECT_EQ(s[6].to, (Point{160, 100}));
  EXPECT_EQ(s[6].ms, 300);
  // The second swipe gives no duration, so it gets the default. A pinch without one falls back to
  // the same constant.
  EXPECT_EQ(s[7].ms, kDefaultSwipeMs);
  EXPECT_EQ(s[8].kind, StepKind::Back);
  EXPECT_EQ(s[9].text, "素食");
  EXPECT_EQ(s[10].key, FlowKey::Return);
  // The key name "done" in the flow ends up as Return.
  EXPECT_EQ(s[11].text, "確定");
  EXPECT_DOUBLE_EQ(s[12].latitude, 25.03);
  EXPECT_DOUBLE_EQ(s[12].longitude, 121.56);
  EXPECT_EQ(s[13].kind, StepKind::LocationError);
  EXPECT_EQ(s[14].kind, StepKind::Resume);
  EXPECT_EQ(s[15].text, "index");
  EXPECT_EQ(s[16].text, "index") << "the suffix is optional";
  EXPECT_EQ(s[17].target, Target::Image);
  EXPECT_EQ(s[18].kind, StepKind::Pinch);
  EXPECT_EQ(s[18].from, (Point{160, 240})) << "the centre";
  EXPECT_DOUBLE_EQ(s[18].spreadFrom, 60);
  EXPECT_DOUBLE_EQ(s[18].spreadTo, 180);
  EXPECT_EQ(s[18].ms, 400);
  // A pinch distance may have a fraction, unlike a duration, which must be whole milliseconds.
  EXPECT_DOUBLE_EQ(s[19].spreadFrom, 150.5);
  EXPECT_EQ(s[19].ms, kDefaultSwipeMs);
  EXPECT_EQ(s[20].kind, StepKind::Network);
  // YAML 1.1 reads a bare on or off as a boolean, yet here the unquoted words must come through as
  // network states.
  EXPECT_EQ(s[20].network, NetworkState::Off);
  EXPECT_EQ(s[21].network, NetworkState::Hold);
  EXPECT_EQ(s[22].network, NetworkState::On);
}

TEST(FlowParse, AnEmptyListIsAFlowWithoutSteps) {
  // An explicit empty list is valid, whereas an empty text is the first error in the table below.
  const auto flow = parseFlow("[]");
  EXPECT_TRUE(flow.ok());
  EXPECT_TRUE(flow.steps.empty());
}

struct BadFlow {
  const char* yaml;
  const char* error;
};

// The flow text on one line, so ctest names stay readable.
void PrintTo(const BadFlow& c, std::ostream* os) {
  // An empty text would otherwise print as nothing at all. In the loop below a line break becomes
  // a backslash and an n, so the flow stays on one line.
  if (!*c.yaml) *os << "(empty)";
  for (const char* p = c.yaml; *p; ++p)
    *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
}

class FlowParseErrors : public ::testing::TestWithParam<BadFlow> {};

TEST_P(FlowParseErrors, SayWhatAndWhere) {
  const auto flow = parseFlow(GetParam().yaml);
  EXPECT_FALSE(flow.ok());
  // Steps read before the mistake are dropped too: "- wait: 10" followed by "- fly: 3" gives no
  // steps, although the first is valid.
  EXPECT_TRUE(flow.steps.empty());
  // The whole message is compared, so rewording an error means changing its row in the table as
  // well.
  EXPECT_EQ(flow.error, GetParam().error);
}

// The rows cover the shape of the list, numbers, targets, missing and unknown fields, and output
// names. An empty text has no line to name, so its message lacks the prefix. A wait may run from 0
// to 3600000 ms, which is one hour. Output names may not contain a slash, so "../escape" and "a/b"
// are both refused. A bare "network" is an unknown step because it needs an argument, while "back:
// now" fails because back takes none.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowParseErrors,
    ::testing::Values(
        BadFlow{"", "a flow is a list of steps"},
        BadFlow{"wait: 10", "line 1: a flow is a list of steps"},
        BadFlow{"- wait: 10\n- fly: 3", "line 2: unknown step \"fly\""},
        BadFlow{"- jump", "line 1: unknown step \"jump\""},
        BadFlow{"- wait: -5",
                "line 1: wait must be a whole number of milliseconds from 0 to 3600000"},
        BadFlow{"- wait: 1.5",
                "line 1: wait must be a whole number of milliseconds from 0 to 3600000"},
        BadFlow{"- wait: soon", "line 1: wait must be a number, not \"soon\""},
        BadFlow{"- wait: 99999999",
                "line 1: wait must be a whole number of milliseconds from 0 to 3600000"},
        BadFlow{"- assertVisible: \"\"", "line 1: assertVisible needs a text that is not empty"},
        BadFlow{"- assertVisible: [a]",
                "line 1: assertVisible needs a text, {text: …}, {image: …}"},
        BadFlow{"- tapOn: {point: [1]}", "line 1: tapOn point must be a list [x, y]"},
        BadFlow{"- tapOn: {point: [a, 2]}", "line 1: tapOn point x must be a number, not \"a\""},
        BadFlow{"- tapOn: {color: red}", "line 1: tapOn has an unknown field \"color\""},
        BadFlow{"- swipe: {from: [1, 2]}", "line 1: swipe needs \"to\""},
        BadFlow{"- swipe: {from: [1, 2], to: [3, 4], speed: 2}",
                "line 1: swipe has an unknown field \"speed\""},
        BadFlow{"- pinch: 3",
                "line 1: pinch needs {center: [x, y], from: d0, to: d1, duration: ms}"},
        BadFlow{"- pinch: {center: [1, 2], from: 3}", "line 1: pinch needs \"to\""},
        BadFlow{"- pinch: {from: 3, to: 4}", "line 1: pinch needs \"center\""},
        BadFlow{"- pinch: {center: [1, 2], from: 0, to: 4}",
                "line 1: pinch from must be greater than 0"},
        BadFlow{"- pinch: {center: [1, 2], from: 3, to: -4}",
                "line 1: pinch to must be greater than 0"},
        BadFlow{"- pinch: {center: [1, 2], from: 3, to: 4, angle: 90}",
                "line 1: pinch has an unknown field \"angle\""},
        BadFlow{"- pinch: {center: [1, 2], from: 3, to: 4, duration: 1.5}",
                "line 1: pinch duration must be a whole number of milliseconds from 0 to 3600000"},
        BadFlow{"- pressKey: escape",
                "line 1: pressKey does not know the key \"escape\" (done, next, return, enter, "
                "search, backspace, delete, back)"},
        BadFlow{"- setLocation: {latitude: 95, longitude: 0}",
                "line 1: latitude must be from -90 to 90"},
        BadFlow{"- setLocation: {latitude: 25}", "line 1: setLocation needs \"longitude\""},
        BadFlow{"- takeScreenshot: ../escape",
                "line 1: takeScreenshot needs a plain file name (letters, digits, '-', '_', '.'), "
                "not \"../escape\""},
        BadFlow{"- dumpTree: a/b",
                "line 1: dumpTree needs a plain file name (letters, digits, '-', '_', '.'), not "
                "\"a/b\""},
        BadFlow{"- back: now", "line 1: back takes no argument"},
        BadFlow{"- network", "line 1: unknown step \"network\""},
        BadFlow{"- network: down", "line 1: network needs on, off or hold"},
        BadFlow{"- network: [off]", "line 1: network needs on, off or hold"},
        BadFlow{"- {wait: 1, back: }", "line 1: a step is a map with exactly one step name"},
        BadFlow{"- - wait: 1",
                "line 1: a step is a step name or a map of one step name to its argument"},
        BadFlow{"- tapOn: [unclosed", "line 1: end of sequence flow not found"}));

TEST(FlowLoad, AnUnreadableFileIsAnError) {
  // Failing to open the file is reported without a line number, since no text was read.
  const auto flow = loadFlow(::testing::TempDir() + "no-such-flow.yaml");
  EXPECT_EQ(flow.error, "cannot read the flow file");
}

TEST(FlowLoad, ReadsAFile) {
  const std::string path = ::testing::TempDir() + "flow-load.yaml";
  // The temporary stream closes at the end of this statement, so the text is written out before
  // loadFlow opens the file.
  std::ofstream(path) << "- resume\n- wait: 5\n";
  const auto flow = loadFlow(path);
  ASSERT_TRUE(flow.ok()) << flow.error;
  EXPECT_EQ(flow.steps.size(), 2u);
}

}  // namespace
}  // namespace engine
