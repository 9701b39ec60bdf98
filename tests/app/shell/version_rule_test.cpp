/*
 * Checks when the backend's version answer brings up the update alert and how that alert ends. It
 * appears only on Android, and only if both the installed code and the answer are numbers and the
 * answer is the larger one. A table of cases covers this decision, with the login held back so
 * that the alert found can only be the one under test. Two more tests close the alert by its
 * button and by the back key: both end the app, but only the button opens the store page.
 */
#include <gtest/gtest.h>

#include "tests/app/shell/app_fixture.h"

namespace qinghe::app::testing {
namespace {

struct VersionCase {
  const char* name;
  engine::Platform platform;
  const char* installed;
  // Null: the version request fails.
  const char* answer;
  bool alert;
};

class VersionRule : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionRule, AlertOnlyWhenAndroidHasAnOlderVersion) {
  const VersionCase& c = GetParam();
  engine::DeviceInfo device = androidDevice(c.installed);
  device.platform = c.platform;
  // Platform and version have to be set before this, as the fixture builds the app around the
  // device it is given.
  AppFixture f(device);
  if (c.answer)
    f.http().succeed("/v1/version", c.answer);
  else
    f.http().fail("/v1/version");
  // The login stays on its way, so no other alert comes up.
  f.http().succeed("/v1/user/loginuser", "{}", {.delayMs = 60'000});
  f.start();
  f.advance(100);
  const auto alert = f.native().currentAlert();
  // Fatal on purpose: without an alert the lines below would read an empty optional.
  ASSERT_EQ(alert.has_value(), c.alert);
  if (c.alert) {
    EXPECT_EQ(alert->title, "");
    EXPECT_EQ(alert->message, "發現新版本,即將開啟Google play進行更新。");
    EXPECT_EQ(alert->buttons, (std::vector<std::string>{"確定"}));
  }
  // Showing the alert does not end the app; that takes the button or the back key, as the tests
  // below show.
  EXPECT_FALSE(f.host().lifecycle().exitRequested());
}

// Installed 9 against answer 10 tells numbers from text, since "10" sorts before "9" as text. The
// code "1a" must not pass as 1, or the answer 99 would raise the alert.
INSTANTIATE_TEST_SUITE_P(
    Answers, VersionRule,
    ::testing::Values(VersionCase{"AndroidOlder", engine::Platform::Android, "5", "6", true},
                      VersionCase{"AndroidMuchOlder", engine::Platform::Android, "9", "10", true},
                      VersionCase{"AndroidEqual", engine::Platform::Android, "6", "6", false},
                      VersionCase{"AndroidNewer", engine::Platform::Android, "7", "6", false},
                      VersionCase{"IOS", engine::Platform::IOS, "1", "99", false},
                      VersionCase{"EmptyCode", engine::Platform::Android, "", "99", false},
                      VersionCase{"CodeNotANumber", engine::Platform::Android, "1a", "99", false},
                      VersionCase{"AnswerNotANumber", engine::Platform::Android, "1", "abc", false},
                      VersionCase{"AnswerEmpty", engine::Platform::Android, "1", "", false},
                      VersionCase{"RequestFails", engine::Platform::Android, "1", nullptr, false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(VersionAlert, ButtonOpensTheStorePageAndEndsTheApp) {
  AppFixture f(androidDevice("1"));
  f.answerStartup(10, 10, 10, "2");
  f.start();
  // With 10 ms for each answer index opens at 10 + 10 + 500 = 520 ms, so it is already there under
  // the alert.
  f.advance(600);
  // The check runs beside the chain, so the alert can be up over index.
  ASSERT_TRUE(f.native().currentAlert().has_value());
  EXPECT_EQ(f.scenes().currentSceneName(), "index");
  EXPECT_TRUE(f.native().pressAlertButton("確定"));
  f.advance(10);
  EXPECT_TRUE(f.host().log().contains(std::string("openURL ") + kStorePage));
  EXPECT_TRUE(f.host().lifecycle().exitRequested());
}

TEST(VersionAlert, BackKeyDismissesItAndEndsTheAppWithoutTheStore) {
  AppFixture f(androidDevice("1"));
  f.http().succeed("/v1/version", "2");
  // The login stays on its way, so no other alert comes up.
  f.http().succeed("/v1/user/loginuser", "{}", {.delayMs = 60'000});
  f.start();
  f.advance(100);
  ASSERT_TRUE(f.native().currentAlert().has_value());
  // The network alert lets the app go on after a back press; this one must not, as the exit check
  // below shows.
  EXPECT_TRUE(f.backKey(engine::KeyPhase::Down));
  EXPECT_TRUE(f.backKey(engine::KeyPhase::Up));
  f.advance(10);
  EXPECT_FALSE(f.host().log().contains(std::string("openURL ") + kStorePage));
  EXPECT_TRUE(f.host().lifecycle().exitRequested());
}

}  // namespace
}  // namespace qinghe::app::testing
