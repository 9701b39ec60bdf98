/*
 * Exercises the rules tied to the device id in the User query parameter: favourites, proposals,
 * ratings and closure reports. The tests post as one or more devices and then read the lists, the
 * store detail or the console storage to see what was kept. Reports also depend on the server
 * clock, which the tests move by hand, so the one-day window is checked without waiting.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

TEST(DeviceRules, FavouritesAreKeptPerDeviceAndRemovedWithTheSameBody) {
  TestServer server;
  // The one body serves both adding and deleting: the store is named by "to", and "type" matches
  // the last part of the path of the list read below.
  json body = {{"type", "meal"}, {"to", "k03"}};
  EXPECT_EQ(server.post("/v1/favorites/test/favorites?User=a", body).json()["error"], false);
  EXPECT_EQ(server.post("/v1/favorites/test/favorites?User=a", body).json()["error"],
            false);  // twice is once
  auto a = server.get("/v1/favorites/test/favorites/meal?User=a").json();
  ASSERT_EQ(a["result"].size(), 1u);
  EXPECT_EQ(a["result"][0]["_key"], "k03");
  EXPECT_TRUE(server.get("/v1/favorites/test/favorites/meal?User=b").json()["result"].empty());
  EXPECT_EQ(server.post("/v1/favorites/test/favoritesdelete?User=a", body).json()["error"], false);
  EXPECT_TRUE(server.get("/v1/favorites/test/favorites/meal?User=a").json()["result"].empty());
  // The favourite count must drop along with the list, back to 0 after the delete.
  EXPECT_EQ(server.get("/v1/meal/test/syssum?User=a").json()["famealsum"], 0);
}

// The device id is what a device acts with, so the proposals that every device can list name
// their proposer by an opaque number, the same for every proposal of one device.
TEST(DeviceRules, ProposalListsDoNotRevealTheProposersDeviceId) {
  TestServer server;
  json body = {{"name", "店"},     {"address", "地址"}, {"county", "高雄市"},
               {"area", "左營區"}, {"type", "全素"},    {"q", "22.6+120.3"}};
  ASSERT_EQ(server.post("/v1/meal/test/addmeal?User=secret-device-7", body).status, 200);
  body["name"] = "店二";
  ASSERT_EQ(server.post("/v1/meal/test/addmeal?User=secret-device-7", body).status, 200);
  // The same name from another device is accepted, so the list holds three proposals from two
  // devices.
  ASSERT_EQ(server.post("/v1/meal/test/addmeal?User=other-device", body).status, 200);
  auto list = server.get("/v1/meal/test/addmealdata?User=x");
  EXPECT_EQ(list.body.find("secret-device-7"), std::string::npos) << list.body;
  const auto result = list.json()["result"];
  ASSERT_EQ(result.size(), 3u);
  // Three proposals must give two distinct numbers: one shared by the first device's two proposals
  // and a different one for the other device.
  std::set<std::string> creators;
  for (const auto& r : result) {
    const std::string by = r["createdby"];
    EXPECT_EQ(by.size(), 19u) << by;
    EXPECT_EQ(by.find_first_not_of("0123456789"), std::string::npos) << by;
    creators.insert(by);
  }
  EXPECT_EQ(creators.size(), 2u);
  const std::string key = result[0]["_key"];
  auto detail = server.get("/v1/meal/test/InsidePages/" + key + "?User=x");
  // Both ids, "secret-device-7" and "other-device", contain "-device", so the check holds
  // whichever proposal comes first in the list.
  EXPECT_EQ(detail.body.find("-device"), std::string::npos) << detail.body;
  // The operator's stores have no proposer.
  EXPECT_EQ(server.get("/v1/meal/test/InsidePages/k01?User=x").json()["result"][0]["createdby"],
            "");
}

TEST(DeviceRules, ANewRatingReplacesTheDevicesOldOne) {
  TestServer server;
  server.post("/v1/score/test/score?User=a", {{"to", "k01"}, {"star", 2}});
  server.post("/v1/score/test/score?User=a", {{"to", "k01"}, {"star", 5}});
  auto d = server.get("/v1/meal/test/InsidePages/k01?User=a").json()["result"][0];
  EXPECT_EQ(d["score"], 5);
  // The count is of devices' current ratings, not of posts: two posts from one device leave it at
  // 1.
  EXPECT_EQ(d["scoresum"], 1);
}

TEST(DeviceRules, RatingsOutsideOneToFiveAreRefused) {
  TestServer server;
  // The values lie just outside the range, between two whole stars, or are not numbers at all. A
  // whole number sent as a string, like "4" below, is accepted.
  for (const json& star : {json(0), json(6), json(2.5), json("x"), json(nullptr)}) {
    auto r = server.post("/v1/score/test/score?User=a", {{"to", "k01"}, {"star", star}});
    EXPECT_EQ(r.status, 400) << star;
    EXPECT_NE(r.json()["msg"].get<std::string>().find("star"), std::string::npos);
  }
  EXPECT_EQ(server.post("/v1/score/test/score?User=a", {{"to", "k01"}, {"star", "4"}}).status, 200);
}

TEST(DeviceRules, ASecondReportOfTheSameKindWithinADayIsRefused) {
  TestServer server;
  json closed = {{"to", "k02"}, {"types", 2}, {"remark", ""}};
  auto first = server.post("/v1/closed/test/closed?User=a", closed);
  EXPECT_EQ(first.json()["error"], false);
  auto again = server.post("/v1/closed/test/closed?User=a", closed);
  EXPECT_EQ(again.json()["error"], true);
  EXPECT_EQ(again.json()["msg"], "已重覆回報唷");
  // Another kind, another device, or a day later is accepted.
  EXPECT_EQ(
      server.post("/v1/closed/test/closed?User=a", {{"to", "k02"}, {"types", 1}, {"remark", ","}})
          .json()["error"],
      false);
  EXPECT_EQ(server.post("/v1/closed/test/closed?User=b", closed).json()["error"], false);
  // One second more than a day after the first report, so the same device and kind are accepted
  // again.
  server.clock() += 24 * 3600 + 1;
  EXPECT_EQ(server.post("/v1/closed/test/closed?User=a", closed).json()["error"], false);
  auto d = server.get("/v1/meal/test/InsidePages/k02?User=a").json()["result"][0];
  // Entries are ordered by kind, so index 1 is kind 2, after the single report of kind 1. Its
  // three reports are two from device a and one from device b.
  EXPECT_EQ(d["closed"][1], json({{"types", 2}, {"number", 3}}));
  EXPECT_EQ(d["closed2"], 2);  // two devices
}

// The window is a day to the second: one second short of it the report still repeats, at
// exactly a day it is a new one.
TEST(DeviceRules, AReportRepeatsUntilExactlyADayHasPassed) {
  TestServer server;
  const json closed = {{"to", "k02"}, {"types", 2}, {"remark", ""}};
  const std::int64_t first = server.clock();
  ASSERT_EQ(server.post("/v1/closed/test/closed?User=a", closed).status, 200);
  // 86399 seconds after the first report, the last second at which it still repeats.
  server.clock() = first + 24 * 3600 - 1;
  const auto inside = server.post("/v1/closed/test/closed?User=a", closed);
  EXPECT_EQ(inside.status, 409);
  EXPECT_EQ(inside.json()["msg"], "已重覆回報唷");
  server.clock() = first + 24 * 3600;
  // The refused attempt one second earlier must not restart the window, or this report would be
  // refused too.
  EXPECT_EQ(server.post("/v1/closed/test/closed?User=a", closed).status, 200);
  // The window now runs from the second report.
  server.clock() = first + 2 * 24 * 3600 - 1;
  // This is 86399 seconds after the second accepted report, though almost two days after the
  // first.
  EXPECT_EQ(server.post("/v1/closed/test/closed?User=a", closed).status, 409);
}

// A remark is free text: line breaks are kept, other controls and more than 1000 characters
// are refused, naming the field.
TEST(DeviceRules, ReportRemarksFollowTheRuleOfFreeText) {
  TestServer server;
  // The string with a NUL needs its length of 3 given, since a plain literal would end at the NUL
  // and arrive as just "a".
  for (const std::string& remark :
       {std::string(1001, 'x'), std::string("a\x1b[2J"), std::string("a\0b", 3)}) {
    auto r = server.post("/v1/closed/test/closed?User=a",
                         {{"to", "k02"}, {"types", 1}, {"remark", remark}});
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.json()["msg"].get<std::string>().find("field \"remark\""), std::string::npos)
        << r.body;
  }
  // The limit counts characters, not bytes: this remark has 9 + 983 = 992 characters but 21 + 983
  // = 1004 bytes in UTF-8, and it must pass.
  const std::string kept = "第一行\r\n第二行\n" + std::string(983, 'x');
  EXPECT_EQ(
      server.post("/v1/closed/test/closed?User=a", {{"to", "k02"}, {"types", 1}, {"remark", kept}})
          .status,
      200);
  EXPECT_EQ(server.storage().console().reports("k02").at(0).remark, kept);
}

TEST(DeviceRules, ReportsOfUnknownStoresOrKindsAreRefusedWithAMessage) {
  TestServer server;
  auto unknown =
      server.post("/v1/closed/test/closed?User=a", {{"to", "nope"}, {"types", 2}, {"remark", ""}});
  EXPECT_EQ(unknown.json()["error"], true);
  EXPECT_EQ(unknown.json()["msg"], "查無此店家");
  // 0 and 4 lie on either side of the accepted kinds 1 to 3, and a string that is no number is
  // refused with the same message.
  for (const json& kind : {json(0), json(4), json("二")}) {
    auto r = server.post("/v1/closed/test/closed?User=a",
                         {{"to", "k01"}, {"types", kind}, {"remark", ""}});
    EXPECT_EQ(r.json()["error"], true);
    EXPECT_NE(r.json()["msg"].get<std::string>().find("回報類型錯誤"), std::string::npos);
  }
}

}  // namespace
}  // namespace qinghe::server::test
