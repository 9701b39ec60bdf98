/*
 * Checks which links openMap tries on each platform, and in what order, with an opener that
 * records every link and accepts only chosen schemes.
 */
#include "screens/stores/map_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qinghe::screens {
namespace {

// Records the links asked for; opens those whose scheme is in `opens`.
class RecordingOpener final : public engine::UrlOpener {
 public:
  explicit RecordingOpener(std::vector<std::string> opens) : opens_(std::move(opens)) {}
  bool openURL(std::string_view url) override {
    // Recorded before the decision, so refused links appear in the list too.
    urls.emplace_back(url);
    for (const std::string& scheme : opens_) {
      if (url.starts_with(scheme)) return true;
    }
    return false;
  }
  std::vector<std::string> urls;

 private:
  std::vector<std::string> opens_;
};

constexpr const char* kAddress = "高雄市 左營區";
// kAddress as percent-encoded UTF-8, with the space as %20 and not "+".
constexpr const char* kEncoded = "%E9%AB%98%E9%9B%84%E5%B8%82%20%E5%B7%A6%E7%87%9F%E5%8D%80";

TEST(MapLink, AndroidOpensTheGeoLink) {
  RecordingOpener urls({"geo:"});
  EXPECT_TRUE(openMap(urls, engine::Platform::Android, kAddress, "http://maps.apple.com/"));
  EXPECT_EQ(urls.urls, (std::vector<std::string>{std::string("geo:0,0?q=") + kEncoded}));
}

TEST(MapLink, ElsewhereGoogleMapsFirstThenTheAppleMapsWebAddress) {
  RecordingOpener withGoogle({"comgooglemaps:"});
  EXPECT_TRUE(openMap(withGoogle, engine::Platform::IOS, kAddress, "http://maps.apple.com/"));
  EXPECT_EQ(withGoogle.urls,
            (std::vector<std::string>{std::string("comgooglemaps://?q=") + kEncoded}));

  // Refuses the Google Maps scheme, so both links are recorded and the second one makes the result
  // true.
  RecordingOpener withoutGoogle({"http:"});
  EXPECT_TRUE(openMap(withoutGoogle, engine::Platform::IOS, kAddress, "http://maps.apple.com/"));
  EXPECT_EQ(withoutGoogle.urls,
            (std::vector<std::string>{std::string("comgooglemaps://?q=") + kEncoded,
                                      std::string("http://maps.apple.com/?q=") + kEncoded}));
}

TEST(MapLink, AnAddressCannotReachBeyondTheQuery) {
  // "&", "=" and "#" would otherwise start a new parameter or a fragment. The line feed goes out
  // as a CR LF pair, %0D%0A.
  EXPECT_EQ(androidMapLink("a&b=c#d\n"), "geo:0,0?q=a%26b%3Dc%23d%0D%0A");
}

}  // namespace
}  // namespace qinghe::screens
