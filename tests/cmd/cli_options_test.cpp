/*
 * Checks how program arguments become CliOptions, and how those become the DeviceInfo handed to
 * the engine. Parsing returns both the options and an error text, and ok() tells whether the
 * options may be used. A table fixes the exact wording of the errors, and further tests cover the
 * help text, repeated options and the QINGHE_RESOURCES variable. That variable belongs to the
 * whole process, so its fixture restores it after the test.
 */
#include "cmd/cli_options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>

namespace qinghe::cmd {
namespace {

// Mixes the two ways to give a value, "--out=out/tour" and "--scale 3", since both must be
// understood.
TEST(CommandLine, ReadsEveryOption) {
  const auto r = parseCommandLine({"--headless",
                                   "--flow",
                                   "tour.yaml",
                                   "--out=out/tour",
                                   "--scale",
                                   "3",
                                   "--backend",
                                   "http://127.0.0.1:8818/v1",
                                   "--geocoder",
                                   "http://127.0.0.1:8818/",
                                   "--youtube",
                                   "http://127.0.0.1:8818/youtube/v3/",
                                   "--thumbnails",
                                   "https://img.example/vi/",
                                   "--device-id",
                                   "dev-42",
                                   "--platform",
                                   "ios",
                                   "--simulator",
                                   "--version-code",
                                   "7",
                                   "--app-version",
                                   "2.1.0",
                                   "--location",
                                   "25.03,121.56",
                                   "--temp-dir",
                                   "/tmp/q"});
  // Stops with the parser's message, as the values below mean nothing after a failed parse.
  ASSERT_TRUE(r.ok()) << r.error;
  const CliOptions& o = r.options;
  EXPECT_EQ(o.mode, RunMode::Headless);
  EXPECT_EQ(o.flow, "tour.yaml");
  EXPECT_EQ(o.out, "out/tour");
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.backend, "http://127.0.0.1:8818/v1/") << "a final slash is added";
  // This address came with its slash and does not get a second one.
  EXPECT_EQ(o.thumbnails, "https://img.example/vi/");
  EXPECT_EQ(o.platform, engine::Platform::IOS);
  EXPECT_EQ(o.location.kind, engine::LocationSetting::Kind::Fixed);
  EXPECT_DOUBLE_EQ(o.location.latitude, 25.03);
  // The second argument is the app version to fall back on. Here --app-version was given, so 2.1.0
  // replaces 1.0.0.
  const engine::DeviceInfo d = deviceFromOptions(o, "1.0.0");
  EXPECT_EQ(d.deviceId, "dev-42");
  EXPECT_TRUE(d.isSimulator());
  EXPECT_EQ(d.androidVersionCode, "7");
  EXPECT_EQ(d.appVersion, "2.1.0");
}

TEST(CommandLine, DefaultsToAnAndroidWindowWithoutLocation) {
  const auto r = parseCommandLine({});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.options.mode, RunMode::Window);
  EXPECT_EQ(r.options.scale, 2);
  EXPECT_EQ(r.options.location.kind, engine::LocationSetting::Kind::None);
  const engine::DeviceInfo d = deviceFromOptions(r.options, "1.0.0");
  EXPECT_EQ(d.platform, engine::Platform::Android);
  // Without --device-id the engine supplies the id. The comparison calls it a second time, so it
  // relies on getting the same id from both calls.
  EXPECT_EQ(d.deviceId, engine::desktopDeviceId());
  EXPECT_EQ(d.androidVersionCode, "1");
  // The fallback version code "1" is for Android only; on iOS the field stays empty.
  EXPECT_EQ(
      deviceFromOptions(parseCommandLine({"--platform", "ios"}).options, "1").androidVersionCode,
      "");
}

struct BadArgs {
  std::vector<std::string> args;
  std::string error;
};

class CommandLineErrors : public ::testing::TestWithParam<BadArgs> {};

// The whole message is compared, so a change of wording in the parser has to be made in the table
// too.
TEST_P(CommandLineErrors, AreClear) {
  const auto r = parseCommandLine(GetParam().args);
  EXPECT_EQ(r.error, GetParam().error);
}

// The parse reports the first problem it meets: in the second row the unknown option hides the bad
// scale, and its name is shown without "=3". The last rows concern options that are valid alone
// but not together, such as --flow without --headless. Latitude 91 fails because degrees of
// latitude end at 90.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    ::testing::Values(
        BadArgs{{"--fly"}, "unknown option --fly"},
        BadArgs{{"--fly=3", "--scale", "0"}, "unknown option --fly"},
        BadArgs{{"-x"}, "unknown option -x"},
        BadArgs{{"tour.yaml"}, "unexpected argument \"tour.yaml\""},
        BadArgs{{"--scale"}, "--scale needs a value (N)"},
        BadArgs{{"--scale", "0"}, "--scale: expected a whole number from 1 to 8, not \"0\""},
        BadArgs{{"--scale", "2x"}, "--scale: expected a whole number from 1 to 8, not \"2x\""},
        BadArgs{{"--backend", "ftp://x/"},
                "--backend: expected an http:// or https:// address, not \"ftp://x/\""},
        BadArgs{{"--platform", "windows"}, "--platform: expected android or ios, not \"windows\""},
        BadArgs{{"--version-code", "1.2"}, "--version-code: expected a whole number, not \"1.2\""},
        BadArgs{{"--device-id", "a b"},
                "--device-id: expected 1 to 128 letters, digits or - _ . :, not \"a b\""},
        BadArgs{{"--location", "91,0"},
                "--location: expected LAT,LON in degrees, as 25.03,121.56, not \"91,0\""},
        BadArgs{{"--location", "none"},
                "--location: expected LAT,LON in degrees, as 25.03,121.56, not \"none\""},
        BadArgs{{"--location", "1,2", "--no-location"},
                "--location and --no-location cannot go together"},
        BadArgs{{"--simulator=yes"}, "--simulator takes no value"},
        BadArgs{{"--resources", "/no/such/folder"},
                "--resources: expected an existing folder, not \"/no/such/folder\""},
        BadArgs{{"--headless"}, "--headless needs --flow FILE"},
        BadArgs{{"--flow", "x.yaml"}, "--flow runs only with --headless"}));

TEST(CommandLine, HelpHasOneLinePerOption) {
  const std::string help = usageText();
  for (const char* option :
       {"--headless", "--flow FILE", "--out DIR", "--scale N", "--backend URL", "--geocoder URL",
        "--youtube URL", "--thumbnails URL", "--device-id ID", "--platform android|ios",
        "--simulator", "--version-code N", "--app-version TEXT", "--location LAT,LON",
        "--no-location", "--temp-dir DIR", "--resources DIR", "--version", "-h,--help"}) {
    int lines = 0;
    std::istringstream in(help);
    // The option must follow exactly two spaces at the start of the line and be followed by a
    // space. That last space keeps "--version" from also counting the line of "--version-code N".
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(std::string("  ") + option + " ")) ++lines;
    EXPECT_EQ(lines, 1) << option;
  }
  // --help does not end the parse: an unknown option after it still makes the result fail.
  EXPECT_TRUE(parseCommandLine({"--help", "--fly-not-checked-after"}).ok() == false);
  EXPECT_TRUE(parseCommandLine({"--headless", "--help"}).options.help);
  EXPECT_TRUE(parseCommandLine({"-h"}).options.help);
}

TEST(CommandLine, VersionSkipsTheRunChecksAndALaterValueWins) {
  // --headless without --flow is an error by itself, and --version lifts that check.
  const auto version = parseCommandLine({"--headless", "--version"});
  ASSERT_TRUE(version.ok()) << version.error;
  EXPECT_TRUE(version.options.version);
  // The later value wins whichever form it is written in, so "--scale=5" replaces "--scale 3".
  const auto twice = parseCommandLine({"--scale", "3", "--scale=5", "--out", "a", "--out", "b"});
  ASSERT_TRUE(twice.ok()) << twice.error;
  EXPECT_EQ(twice.options.scale, 5);
  EXPECT_EQ(twice.options.out, "b");
}

// Sets QINGHE_RESOURCES for one test and puts back what was there.
class ResourcesVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied because a later setenv may overwrite what getenv points to. If the
    // variable was not set, saved_ stays empty.
    if (const char* v = getenv("QINGHE_RESOURCES")) saved_ = v;
  }
  // GoogleTest calls this even after a failed assertion. Unsetting is a separate case, because a
  // variable set to empty text is not the same as one that is absent.
  void TearDown() override {
    if (saved_)
      setenv("QINGHE_RESOURCES", saved_->c_str(), 1);
    else
      unsetenv("QINGHE_RESOURCES");
  }
  // The final 1 tells setenv to overwrite a value that is already there.
  static void set(const std::string& v) { setenv("QINGHE_RESOURCES", v.c_str(), 1); }

 private:
  std::optional<std::string> saved_;
};

TEST_F(ResourcesVariable, FillsInForTheOptionWhichWins) {
  // The two folders must both exist and differ, otherwise the parser would reject one or the test
  // could not tell which source won.
  const std::string dir = ::testing::TempDir();
  const std::string other = std::filesystem::path(QINGHE_SOURCE_DIR).string();
  unsetenv("QINGHE_RESOURCES");
  EXPECT_EQ(parseCommandLine({}).options.resources, std::nullopt);
  set(dir);
  EXPECT_EQ(parseCommandLine({}).options.resources, dir);
  EXPECT_EQ(parseCommandLine({"--resources", other}).options.resources, other);
  set("/no/such/folder");
  // The message names the variable instead of --resources, so the user knows where the bad path
  // came from.
  EXPECT_EQ(parseCommandLine({}).error,
            "QINGHE_RESOURCES: expected an existing folder, not \"/no/such/folder\"");
  // Once the option is given, a bad folder in the variable no longer matters.
  EXPECT_TRUE(parseCommandLine({"--resources", other}).ok());
}

}  // namespace
}  // namespace qinghe::cmd
