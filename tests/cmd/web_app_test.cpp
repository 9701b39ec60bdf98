/*
 * Builds settings from a page's origin and checks that backend, geocoder, video and thumbnail
 * addresses all lie under it, and that appOptions passes the first two on.
 */
#include "cmd/web_app.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/app.h"

namespace qinghe::cmd {
namespace {

TEST(WebApp, EveryServiceIsOnThePagesOwnOrigin) {
  struct Case {
    const char* origin;
    const char* base;
  };
  // The last two origins differ only in the closing slash and must give the same base, so joining
  // a path never doubles it.
  for (const Case& c : {Case{"https://qinghe.example", "https://qinghe.example/"},
                        Case{"http://127.0.0.1:8818", "http://127.0.0.1:8818/"},
                        Case{"http://127.0.0.1:8818/", "http://127.0.0.1:8818/"}}) {
    SCOPED_TRACE(c.origin);
    const AppSettings s = webAppSettings(c.origin);
    const std::string base = c.base;
    EXPECT_EQ(s.backend, base + "v1/");
    EXPECT_EQ(s.geocoder, base);
    EXPECT_EQ(s.youtube, base + "youtube/v3/");
    EXPECT_EQ(s.thumbnails, base + "vi/");
    const app::AppOptions options = appOptions(s);
    EXPECT_EQ(options.myapp.preUrl, base + "v1/");
    EXPECT_EQ(options.geocoder.host, base);
  }
}

}  // namespace
}  // namespace qinghe::cmd
