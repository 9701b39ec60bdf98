/*
 * Tests moving a device's favourites and proposed stores to another device by a short code. One
 * device asks for a code, another types it in, and the server moves the data once, while the code
 * is good. Most tests go through the HTTP routes; a few call TransferStorage directly, where the
 * address and the hash can be chosen. Time passes only where a test adds to the server's clock, so
 * the limits can be checked to the second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "server/api/transfer_routes.h"
#include "server/storage/console_storage.h"
#include "server/storage/transfer_storage.h"
#include "server/stores/taiwan_time.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;
using Keys = std::set<std::string>;

// Every test gets its own server, so favourites, wrong attempts and clock changes do not carry
// over from one test to the next.
class Transfer : public ::testing::Test {
 protected:
  Reply make(const std::string& device) {
    return server.post("/v1/user/transfer/new?User=" + device, json::object());
  }
  // A fresh code of `device`; fails the test when there is none.
  std::string code(const std::string& device) {
    const Reply r = make(device);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("code", "");
  }
  // Sends the text just as typed; bringing it into the form of a code is left to the server.
  Reply use(const std::string& device, const std::string& typed) {
    return server.post("/v1/user/transfer/use?User=" + device, {{"code", typed}});
  }
  // ASSERT leaves only this helper, not the calling test, though the test is still marked as
  // failed.
  void favour(const std::string& device, const Keys& keys) {
    for (const auto& key : keys) {
      const Reply r = server.post("/v1/favorites/test/favorites?User=" + device,
                                  {{"type", "meal"}, {"to", key}});
      ASSERT_EQ(r.status, 200) << r.body;
    }
  }
  // Reads a single page and follows no nextPageToken, so a test must keep a device's favourites
  // few enough to fit on the first page.
  Keys favourites(const std::string& device) {
    Keys keys;
    for (const auto& s : server.get("/v1/favorites/test/favorites/meal?User=" + device)
                             .json()
                             .value("result", json::array()))
      keys.insert(s.value("_key", ""));
    return keys;
  }
  // Looks at no more than 50 audit entries and keeps those of the transfer operator, in the order
  // the console gives them, newest first.
  std::vector<AuditEntry> transferAudit() {
    std::vector<AuditEntry> out;
    for (auto& e : server.storage().console().audit({"", std::nullopt, std::nullopt, 50}).rows) {
      if (e.operatorName == kTransferOperator) out.push_back(e);
    }
    return out;
  }

  TestServer server;
};

// A code is 8 characters without look-alikes, good for ten minutes, in Taiwan time too.
TEST_F(Transfer, ANewCodeHasEightPlainCharactersAndTenMinutes) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const json j = make("old").json();
    const std::string c = j.value("code", "");
    ASSERT_EQ(c.size(), 8u) << j.dump();
    EXPECT_EQ(c.find_first_not_of(kTransferAlphabet), std::string::npos) << c;
    EXPECT_EQ(j["expires_at"], server.clock().load() + 600);
    EXPECT_EQ(j["expires"], taiwanTime(server.clock().load() + 600));
    EXPECT_EQ(j["valid_minutes"], 10);
    EXPECT_EQ(j["error"], false);
    seen.insert(c);
  }
  // Asking again for the same device must draw a new code each time; a repeat among 20 random
  // codes is too unlikely to matter.
  EXPECT_EQ(seen.size(), 20u);
  for (char ch : std::string("01OIL"))
    EXPECT_EQ(kTransferAlphabet.find(ch), std::string_view::npos) << ch;
}

// One code through each path: who sends it, how late, typed how, and what each device then
// lists. "old" makes the code; "new" and "third" are other devices.
TEST_F(Transfer, UsingACodeMovesTheFavouritesOnceWhileItIsGood) {
  struct Case {
    const char* name;
    Keys oldHas, newHas;
    std::int64_t wait;  // seconds from making the code to sending it
    const char* sender;
    std::function<std::string(std::string)> typed;
    int status;
    const char* msg;
    Keys newAfter, oldAfter;
    // Then "third" sends the same code: the status it gets.
    int thirdStatus;
  };
  auto same = [](std::string c) { return c; };
  // Turns ABCD2345 into " abcd-2345 ". The unsigned char matters because tolower() is undefined
  // for negative values.
  auto sloppy = [](std::string c) {
    std::transform(c.begin(), c.end(), c.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    return " " + c.substr(0, 4) + "-" + c.substr(4) + " ";
  };
  const char* used = "這組移轉代碼已經用過了，請在舊手機重新產生";
  // The first case moves k01 and k02 but not k03, which the new device already has, so the message
  // says 2 and the old device still ends up empty. A wait of 599 seconds is in time and 600 is too
  // late. A code that is refused as expired or sent by its own maker leaves both lists alone.
  const Case cases[] = {
      {"merged without duplicates",
       {"k01", "k02", "k03"},
       {"k03", "k04"},
       0,
       "new",
       same,
       200,
       "已移入 2 家店",
       {"k01", "k02", "k03", "k04"},
       {},
       409},
      {"typed in lower case with a dash and spaces",
       {"k05"},
       {},
       30,
       "new",
       sloppy,
       200,
       "已移入 1 家店",
       {"k05"},
       {},
       409},
      {"a second before it expires",
       {"k06"},
       {"k07"},
       599,
       "new",
       same,
       200,
       "已移入 1 家店",
       {"k06", "k07"},
       {},
       409},
      {"expired",
       {"k06"},
       {"k07"},
       600,
       "new",
       same,
       410,
       "這組移轉代碼已過期，請在舊手機重新產生",
       {"k07"},
       {"k06"},
       410},
      {"sent by the device that made it, which leaves it good",
       {"k08"},
       {},
       0,
       "old",
       same,
       409,
       "這是本機產生的移轉代碼，請在新手機輸入",
       {},
       {"k08"},
       200},
      {"old and new have the same stores",
       {"k09"},
       {"k09"},
       0,
       "new",
       same,
       200,
       "已移入 0 家店",
       {"k09"},
       {},
       409},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run on one server, so each gets its own device names, such as old-0 and new-0, to
    // start with empty lists.
    const std::string suffix = "-" + std::to_string(round++);
    const std::string oldDevice = "old" + suffix, newDevice = "new" + suffix;
    favour(oldDevice, c.oldHas);
    favour(newDevice, c.newHas);
    const std::string made = code(oldDevice);
    server.clock() += c.wait;
    const Reply r = use(std::string(c.sender) == "old" ? oldDevice : newDevice, c.typed(made));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.json().value("msg", ""), c.msg);
    EXPECT_EQ(r.json().value("error", c.status != 200), c.status != 200);
    // Both lists must be read before "third" sends the code: in the case where the maker's attempt
    // leaves the code good, that second use moves k08 away from the old device.
    EXPECT_EQ(favourites(newDevice), c.newAfter);
    EXPECT_EQ(favourites(oldDevice), c.oldAfter);
    const Reply third = use("third" + suffix, made);
    EXPECT_EQ(third.status, c.thirdStatus) << third.body;
    if (c.thirdStatus == 409) {
      EXPECT_EQ(third.json().value("msg", ""), used);
    }
    // An hour is longer than the ten minutes a code or a stop lasts, so neither reaches the next
    // case.
    server.clock() += 3600;
  }
}

// The answer counts what came over; the menu counts and the proposals follow the device.
TEST_F(Transfer, ProposalsAndCountsFollowTheNewDevice) {
  favour("old", {"k01", "k02"});
  favour("new", {"k02", "t1"});
  const json proposal = {{"name", "新開的店"}, {"address", "高雄市左營區某路 1 號"},
                         {"county", "高雄市"}, {"area", "左營區"},
                         {"type", "全素"},     {"q", "22.6+120.3"}};
  const std::string key =
      server.post("/v1/meal/test/addmeal?User=old", proposal).json().value("_key", "");
  ASSERT_FALSE(key.empty());
  // Only k01 counts as moved, since "new" already has k02; its total is then 3, with k01, k02 and
  // t1.
  const Reply r = use("new", code("old"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["favourites"], 1);
  EXPECT_EQ(r.json()["proposals"], 1);
  EXPECT_EQ(server.storage().console().store(key)->createdBy, "new");
  EXPECT_EQ(server.get("/v1/meal/test/syssum?User=new").json()["famealsum"], 3);
  EXPECT_EQ(server.get("/v1/meal/test/syssum?User=old").json()["famealsum"], 0);
}

// Five wrong codes from one device stop it for ten minutes, the right code too; other devices
// at other addresses are not stopped by them (the storage sees the address).
TEST_F(Transfer, WrongCodesStopTheDeviceAndTheAddressForTenMinutes) {
  favour("old", {"k01"});
  const std::string right = code("old");
  // Keeps the wrong code from being the right one by chance. Both spellings are well formed, so
  // they are looked up and counted as misses.
  const std::string wrong = right == "ABCDEFGH" ? "ABCDEFGK" : "ABCDEFGH";
  for (int i = 0; i < 5; ++i) {
    const Reply r = use("new", wrong);
    ASSERT_EQ(r.status, 404) << i;
    EXPECT_EQ(r.json().value("msg", ""), "移轉代碼不正確，請確認後再輸入");
  }
  const Reply stopped = use("new", right);
  EXPECT_EQ(stopped.status, 429);
  EXPECT_EQ(stopped.json(),
            json({{"error", true}, {"msg", "輸入錯誤的次數太多，請 10 分鐘後再試"}}));
  // A malformed code is told apart and counts for nothing.
  const Reply malformed = use("other", "ABC");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(malformed.json().value("msg", ""), "移轉代碼是 8 個英文字母或數字，請確認後再輸入");

  // Every test request comes from 127.0.0.1: the address is stopped as well.
  EXPECT_EQ(use("other", right).status, 429);
  // The clock stood still during the misses, so the stop ends exactly 600 seconds after them: 599
  // is refused and one more second is let through.
  server.clock() += 599;
  EXPECT_EQ(use("new", right).status, 429);
  server.clock() += 1;
  const Reply late = use("new", right);
  EXPECT_EQ(late.status, 410) << late.body;  // good again, but the code has expired meanwhile
  // A fresh code works at once, which shows that the old misses no longer count.
  EXPECT_EQ(use("new", code("old")).status, 200);
  EXPECT_EQ(favourites("new"), Keys({"k01"}));

  // Device and address are counted apart.
  TransferStorage& t = server.storage().app().transfers();
  // One fixed time for all rows, so that no miss grows old between them.
  const std::int64_t now = server.clock().load();
  struct Case {
    const char* device;
    const char* address;
    TransferOutcome expected;
  } cases[] = {
      {"d1", "10.0.0.1", TransferOutcome::Unknown},
      {"d1", "10.0.0.2", TransferOutcome::Unknown},
      {"d1", "10.0.0.3", TransferOutcome::Unknown},
      {"d1", "10.0.0.4", TransferOutcome::Unknown},
      {"d1", "10.0.0.5", TransferOutcome::Unknown},
      {"d1", "10.0.0.6", TransferOutcome::TooManyMisses},  // the device
      {"d2", "10.0.0.1", TransferOutcome::Unknown},
      {"d3", "10.0.0.1", TransferOutcome::Unknown},
      {"d4", "10.0.0.1", TransferOutcome::Unknown},
      {"d5", "10.0.0.1", TransferOutcome::Unknown},
      {"d6", "10.0.0.1", TransferOutcome::TooManyMisses},  // the address: d1..d5 there
      {"d6", "10.0.0.7", TransferOutcome::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " at " + c.address);
    EXPECT_EQ(t.useCode("no such hash", c.device, c.address, now).outcome, c.expected);
  }
}

// Making and using a code are audited as the transfer operator, with the devices and counts
// but never the code; the code is kept only as a keyed hash.
TEST_F(Transfer, BothWritesAreAuditedWithoutTheCode) {
  favour("old", {"k01", "k02"});
  const std::string made = code("old");
  ASSERT_EQ(use("new", made).status, 200);
  const auto log = transferAudit();
  // One entry for making the code and one for using it, with the later one first.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].action, "transfer-move");
  EXPECT_EQ(log[0].detail, "裝置 old 移至裝置 new：最愛 2 家，新增店家 0 筆");
  EXPECT_EQ(log[1].action, "transfer-code");
  EXPECT_EQ(log[1].detail, "裝置 old 產生移轉代碼，有效 10 分鐘");
  EXPECT_EQ(log[0].time, server.clock().load());
  // Searches the log for the code itself, which must find nothing.
  EXPECT_TRUE(
      server.storage().console().audit({made, std::nullopt, std::nullopt, 50}).rows.empty());
  // A refused use writes no entry.
  EXPECT_EQ(use("third", made).status, 409);
  EXPECT_EQ(transferAudit().size(), 2u);
}

// A hash already kept is refused, so that the route draws another code.
TEST_F(Transfer, AKeptHashIsNotSavedTwice) {
  TransferStorage& t = server.storage().app().transfers();
  const std::int64_t now = server.clock().load();
  EXPECT_TRUE(t.saveCode("hash", "a", now, now + 600));
  EXPECT_FALSE(t.saveCode("hash", "b", now, now + 600));
  // The first save stays in force after the refused one. "Moved" is the outcome even though "a"
  // has no favourites to hand over.
  EXPECT_EQ(t.useCode("hash", "c", "10.0.0.1", now).outcome, TransferOutcome::Moved);
}

// The device is named as the login names it, by `device` in the body, or by `User`.
TEST_F(Transfer, TheDeviceIsNamedInTheBodyOrTheQuery) {
  // The body and the query may each name the device, or both if they agree; a conflict is refused.
  // An empty name, a number, a body that is not an object and no name at all are refused too.
  struct Case {
    const char* target;
    std::string body;
    int status;
  } cases[] = {
      {"/v1/user/transfer/new", R"({"device":"old"})", 200},
      {"/v1/user/transfer/new?User=old", R"({"device":"old"})", 200},
      {"/v1/user/transfer/new?User=old", "", 200},
      {"/v1/user/transfer/new?User=old", R"({"device":"other"})", 400},
      {"/v1/user/transfer/new", R"({"device":""})", 400},
      {"/v1/user/transfer/new", R"({"device":7})", 400},
      {"/v1/user/transfer/new", "{}", 400},
      {"/v1/user/transfer/new", "", 400},
      {"/v1/user/transfer/new?User=old", "[]", 400},
  };
  for (const auto& c : cases) {
    // Goes below server.post() to send the body as raw text, because an empty body is one of the
    // cases.
    const Reply r = httpRequest(server.port(), "POST", c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.target << " " << c.body << ": " << r.body;
    // The default is true, so a successful reply must really contain "error": false.
    EXPECT_EQ(r.json().value("error", true), c.status != 200) << r.body;
  }
  favour("old", {"k01"});
  const std::string made = code("old");
  const Reply r = httpRequest(server.port(), "POST", "/v1/user/transfer/use",
                              json({{"device", "new"}, {"code", made}}).dump());
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(favourites("new"), Keys({"k01"}));
}

// Codes use 31 characters, and a random byte picks the one at its value modulo 31. Bytes from 248
// = 8 * 31 up are skipped, as they would make the first characters more likely. In the second row
// 30 gives Z, 31 wraps to 2, 247 gives Z, 248 and 255 are dropped, and 0 to 4 give 23456. Seven
// bytes, or sixteen that are all skipped, are too few for a code.
TEST(TransferCodeText, RandomBytesAndTypedTextGiveCodes) {
  // The lengths are passed along with the literals because a zero byte would otherwise end the
  // string.
  struct Case {
    std::string random;
    std::optional<std::string> code;
  } made[] = {
      {std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8), "23456789"},
      {std::string("\x1e\x1f\xf7\xf8\xff\x00\x01\x02\x03\x04\x05", 11), "Z2Z23456"},
      {std::string(7, '\x00'), std::nullopt},
      {std::string(16, '\xf8'), std::nullopt},
  };
  for (const auto& c : made)
    EXPECT_EQ(transferCodeFrom(c.random), c.code) << c.random.size();
  // Case, spaces and dashes are forgiven, but the rest must be exactly 8 characters of the
  // alphabet. The look-alikes 0, O, 1 and L are refused and not turned into something else, and so
  // are full-width letters.
  struct Typed {
    const char* text;
    std::optional<std::string> code;
  } typed[] = {
      {"ABCD2345", "ABCD2345"},       {"abcd-2345", "ABCD2345"},   {" ab cd 23 45 ", "ABCD2345"},
      {"ABCD234", std::nullopt},      {"ABCD23456", std::nullopt}, {"ABCD0345", std::nullopt},
      {"ABCDO345", std::nullopt},     {"ABCD1345", std::nullopt},  {"ABCDL345", std::nullopt},
      {"ＡＢＣＤ2345", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : typed)
    EXPECT_EQ(typedTransferCode(c.text), c.code) << c.text;
}

}  // namespace
}  // namespace qinghe::server::test
