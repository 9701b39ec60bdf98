/*
 * Checks how a request target is split and percent-decoded, and that its query values are dropped
 * for the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/http/http_message.h"

namespace qinghe::server {
namespace {

TEST(Query, PercentDecodingKeepsPlusAndRedactsValuesForTheLog) {
  auto r = makeRequest("GET", "/v1/a%20b?User=x%2By&pageToken=ab%2B%2F%3D&flag");
  EXPECT_EQ(r.path, "/v1/a b");
  EXPECT_EQ(r.queryValue("User"), "x+y");
  EXPECT_EQ(r.queryValue("pageToken"), "ab+/=");
  EXPECT_EQ(r.queryValue("flag"), "");
  EXPECT_EQ(redactedTarget("/v1/x?User=secret&pageToken=t"), "/v1/x?User&pageToken");
  // Neither `%zz` nor the cut-off `%4` is a full escape, so both stay as they came.
  EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
}

}  // namespace
}  // namespace qinghe::server
