#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/stores/areas.h"

namespace qinghe::server::test {
namespace {

const std::vector<Area> kAreas = {{"台北市", {"中正區", "大同區"}}, {"臺東縣", {"臺東市"}}};

// A county or town named in a variant spelling is found in its stored spelling; an unknown one
// is nothing, and each caller decides what that means.
TEST(Areas, VariantSpellingsFindTheStoredOneAndUnknownNamesNothing) {
  const struct {
    std::string county;
    std::optional<std::string> known;
  } counties[] = {
      {"台北市", "台北市"},     {"臺北市", "台北市"}, {"台東縣", "臺東縣"},
      {"新北市", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : counties)
    EXPECT_EQ(knownCounty(kAreas, c.county), c.known) << c.county;

  const struct {
    std::string county, town;
    std::optional<std::string> known;
  } towns[] = {
      {"台北市", "中正區", "中正區"},
      {"臺東縣", "台東市", "臺東市"},
      {"台北市", "臺東市", std::nullopt},  // a town of another county
      {"台北市", "信義區", std::nullopt},
      {"臺北市", "中正區", std::nullopt},  // stored spelling only
  };
  for (const auto& t : towns)
    EXPECT_EQ(knownTown(kAreas, t.county, t.town), t.known) << t.county << t.town;
}

}  // namespace
}  // namespace qinghe::server::test
