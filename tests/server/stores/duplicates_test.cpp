#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/stores/duplicates.h"

namespace qinghe::server::test {
namespace {

StoreRow listed(std::string key, std::string name, std::string phone, double lat, double lon) {
  StoreRow row;
  row.store.key = std::move(key);
  row.store.name = std::move(name);
  row.store.phone = std::move(phone);
  row.store.lat = lat;
  row.store.lon = lon;
  return row;
}

// The same folded name counts within 200 m only; the same phone digits count anywhere when
// there are at least six; the proposal itself is never its own duplicate.
TEST(Duplicates, SameNameNearbyOrSamePhoneAnywhere) {
  Store proposal;
  proposal.key = "p";
  proposal.name = "臺北素食";
  proposal.phone = "(02) 2345-6789";
  proposal.lat = 25.0;
  proposal.lon = 121.5;
  const std::vector<StoreRow> rows = {
      listed("near", "台北素食", "", 25.001, 121.5),           // about 111 m, variant spelling
      listed("far", "台北素食", "", 25.01, 121.5),             // about 1.1 km
      listed("phone", "別家", "02-23456789", 24.0, 120.0),     // same digits, far away
      listed("short", "別家", "6789", 25.0, 121.5),            // too few digits to compare
      listed("p", "臺北素食", "(02) 2345-6789", 25.0, 121.5),  // the proposal itself
  };
  const auto found = likelyDuplicates(proposal, rows);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].store.store.key, "near");
  EXPECT_TRUE(found[0].sameName);
  EXPECT_FALSE(found[0].samePhone);
  EXPECT_NEAR(static_cast<double>(found[0].metres), 111, 2);
  EXPECT_EQ(found[1].store.store.key, "phone");
  EXPECT_TRUE(found[1].samePhone);
  EXPECT_FALSE(found[1].sameName);
}

}  // namespace
}  // namespace qinghe::server::test
