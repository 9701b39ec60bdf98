/*
 * Runs the whole program through runQinghe with a small demo app and checks what a caller would
 * see: exit status, printed text and written files. Status 0 means success, 1 a flow step that
 * failed, and 2 options or a flow file that could not be used. The headless fixture writes the
 * flow text to a file, runs it and keeps the captured error output for the test. The last test
 * checks how command line addresses reach the app's options.
 */
#include "cmd/run_qinghe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/shell/app.h"
#include "qinghe/settings.h"
#include "tests/cmd/support/demo_app.h"

namespace qinghe::cmd {
namespace {

// The factory given to runQinghe, so that the demo app is started with the host and settings the
// program prepared.
std::unique_ptr<RunningApp> startDemo(engine::Host& host, const AppSettings& settings) {
  return std::make_unique<DemoApp>(host, settings);
}

struct HeadlessRun : ::testing::Test {
  // The test's name is part of the path, so tests running at the same time do not share files.
  std::string dir = ::testing::TempDir() + "qinghe-run-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string err;

  void SetUp() override {
    // Clears what an earlier run left, so a file found afterwards was written by this one. The
    // folder "out" is not created here, so the run has to make it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/tmp");
  }
  int run(const std::string& flowText, std::vector<std::string> extra = {}) {
    const std::string flow = dir + "/flow.yaml";
    // The unnamed stream closes at the end of this statement, so the flow is fully on disk before
    // the program reads it.
    std::ofstream(flow) << flowText;
    std::vector<std::string> args{"--headless", "--flow",     flow,      "--out", dir + "/out",
                                  "--temp-dir", dir + "/tmp", "--scale", "1"};
    // Extra arguments go last, where a repeated option would replace the value set above.
    args.insert(args.end(), extra.begin(), extra.end());
    ::testing::internal::CaptureStderr();
    const int status = runQinghe(args, startDemo);
    err = ::testing::internal::GetCapturedStderr();
    return status;
  }
};

TEST_F(HeadlessRun, PassingFlowExitsZeroAndWritesItsFiles) {
  EXPECT_EQ(run(R"(
- wait: 300
- tapOn: 輸入店名
- inputText: 素食
- pressKey: done
- assertVisible: 你輸入了:素食
- tapOn: 下一頁
- wait: 300
- takeScreenshot: detail
- back
- wait: 300
- dumpTree: index
)",
                {"--backend", "http://127.0.0.1:9/v1/"}),
            0)
      << err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/out/detail.png"));
  std::ifstream in(dir + "/out/index.json");
  const auto tree = nlohmann::json::parse(in);
  EXPECT_EQ(tree["scene"], "index");
  // The flow opened a second page and went back, so only the first scene is left in the history,
  // and its field still holds the typed text.
  EXPECT_EQ(tree["history"], nlohmann::json::array({"index"}));
  EXPECT_EQ(tree["fields"][0]["text"], "素食");
}

// Steps are counted from one. The first two pass, the third stops the run, and the "back" after it
// leaves no message.
TEST_F(HeadlessRun, TheFirstFailingStepExitsOneWithItsNumber) {
  EXPECT_EQ(run("- wait: 300\n- assertVisible: 示範畫面\n- assertVisible: 查無資料\n- back\n"), 1);
  EXPECT_EQ(err, "step 3: \"查無資料\" is not visible\n");
}

// "back" on the first scene ends the app. Steps 3 and 4 only write output and still succeed, so
// the error names step 5, the wait.
TEST_F(HeadlessRun, StepsAfterTheAppEndsFailExceptOutputs) {
  EXPECT_EQ(run("- wait: 300\n- back\n- dumpTree: last\n- takeScreenshot: last\n- wait: 1\n"), 1);
  EXPECT_EQ(err, "step 5: app has exited\n");
  std::ifstream in(dir + "/out/last.json");
  EXPECT_EQ(nlohmann::json::parse(in)["platformLog"], nlohmann::json::array({"exit"}));
}

TEST_F(HeadlessRun, AFlowThatCannotBeReadExitsTwo) {
  // The bracket is never closed, so this is not valid YAML. The run ends with 2, unlike the 1 of a
  // failing step.
  EXPECT_EQ(run("- wait: [1\n"), 2);
  EXPECT_NE(err.find("flow.yaml: line "), std::string::npos) << err;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runQinghe({"--headless", "--flow", dir + "/missing.yaml"}, startDemo), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot read the flow file"),
            std::string::npos);
}

TEST(CommandLineRun, BadOptionsExitTwoAndHelpExitsZero) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runQinghe({"--scale", "many"}, startDemo), 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "qinghe: --scale: expected a whole number from 1 to 8, not \"many\"\n"
            "Try 'qinghe --help'.\n");
  // Help goes to standard output, while the option error above goes to standard error.
  for (const char* help : {"--help", "-h"}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runQinghe({help}, startDemo), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("--no-location"), std::string::npos);
  }
}

// The second printed line shows the folder in effect, here the one from --resources.
TEST(CommandLineRun, VersionPrintsTheVersionAndTheResourceFolder) {
  const std::string dir = ::testing::TempDir();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runQinghe({"--version", "--resources", dir}, startDemo), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string("qinghe ") + settings::kVersion + "\nresources: " + dir + "\n");
}

TEST(AppHookup, CommandLineBasesReplaceTheBuildSettings) {
  const app::AppOptions o =
      appOptions(AppSettings{"http://b/v1/", "http://g/", "http://y/youtube/v3/", "http://t/vi/"});
  EXPECT_EQ(o.myapp.preUrl, "http://b/v1/");
  EXPECT_EQ(o.geocoder.host, "http://g/");
  EXPECT_EQ(o.myapp.youtubeApiBase, "http://y/youtube/v3/");
  EXPECT_EQ(o.myapp.thumbnailBase, "http://t/vi/");
  // With no address given, the value set by the build stays in place.
  const app::AppOptions d = appOptions(AppSettings{});
  EXPECT_EQ(d.myapp.preUrl, settings::kPreUrl);
}

}  // namespace
}  // namespace qinghe::cmd
