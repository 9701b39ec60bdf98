/*
 * Checks how URLs are sorted by scheme and which of them get opened. One table drives both
 * openers: the headless one logs and answers, the desktop one also hands accepted URLs to an
 * injected launcher. Refused URLs are logged too, so the log grows by one line per call.
 */
#include "engine/device/url_opener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

struct UrlCase {
  const char* url;
  UrlKind kind;
  bool opens;
};

// A known kind need not open: geo and app-scheme URLs are well formed yet refused. Invalid also
// covers a tel: with no number and a web URL without the two slashes.
const std::vector<UrlCase> kUrls = {
    {"tel:073331234", UrlKind::Phone, true},
    {"mailto:feedback@example.com", UrlKind::Mail, true},
    {"http://127.0.0.1:8818/store", UrlKind::Web, true},
    {"HTTPS://play.google.com/store/apps/details?id=x", UrlKind::Web, true},
    {"geo:0,0?q=%E9%AB%98%E9%9B%84", UrlKind::Geo, false},
    {"comgooglemaps://?q=%E9%AB%98%E9%9B%84", UrlKind::AppScheme, false},
    {"market://details?id=x", UrlKind::AppScheme, false},
    {"", UrlKind::Invalid, false},
    {"tel:", UrlKind::Invalid, false},
    {"no scheme here", UrlKind::Invalid, false},
    {"http:relative", UrlKind::Invalid, false},
    {"https://a.example/\nopenURL forged", UrlKind::Invalid, false},
};

TEST(UrlOpener, HeadlessLogsEveryCallAndAnswersPerScheme) {
  PlatformLog log;
  HeadlessUrlOpener opener(log);
  for (const auto& c : kUrls) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(classifyUrl(c.url), c.kind);
    log.clear();
    EXPECT_EQ(opener.openURL(c.url), c.opens);
    ASSERT_EQ(log.lines().size(), 1u);
    // The last table entry contains a newline, which must not split the log entry in two.
    EXPECT_EQ(log.lines()[0].find('\n'), std::string::npos);
  }
  log.clear();
  opener.openURL("tel:073331234");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"openURL tel:073331234"});
}

TEST(UrlOpener, DesktopHandsOnlyWebMailAndPhoneToXdgOpenAsArguments) {
  PlatformLog log;
  std::vector<std::vector<std::string>> launched;
  bool launcherWorks = true;
  DesktopUrlOpener opener(log, [&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return launcherWorks;
  });
  for (const auto& c : kUrls) {
    SCOPED_TRACE(c.url);
    launched.clear();
    EXPECT_EQ(opener.openURL(c.url), c.opens);
    if (c.opens) {
      EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", c.url}}));
    } else {
      EXPECT_TRUE(launched.empty());
    }
  }
  EXPECT_EQ(log.lines().size(), kUrls.size());
  launcherWorks = false;
  // A failing launcher turns the answer for an otherwise accepted URL into false.
  EXPECT_FALSE(opener.openURL("https://example.com/"));
}

TEST(UrlOpener, LaunchProgramRunsWithoutAShell) {
  // With no shell in between, the semicolon text is one plain argument, which the program true
  // ignores.
  EXPECT_TRUE(launchProgram({"true", "; echo injected"}));
  EXPECT_FALSE(launchProgram({"/nonexistent/program"}));
  EXPECT_FALSE(launchProgram({}));
}

}  // namespace
}  // namespace engine
