/*
 * Drives the operator console over HTTP against a small seeded set of stores. The tests first
 * write as devices of the app (proposals, reports, ratings, favourites), then act as the signed-in
 * operator ada, and check the answers, the stored stores and the audit log. Time comes from a
 * clock that the tests move by hand: it orders the queues, makes stores stale and ends sessions.
 * After moving it by a day or more, a test has to sign in again before its next console request.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "server/geo/geo.h"
#include "support/console_fixture.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

class ConsoleApi : public ConsoleTest {
 protected:
  // The base class is built before ada, so its server is there to sign in to.
  ConsoleApi() : ada(signIn()) {}

  // A proposal as the app sends it, from `device`.
  std::string propose(const std::string& name, double lat = kOriginLat, double lon = kOriginLon,
                      const std::string& phone = "", const std::string& device = "phone-1") {
    const json body = {{"name", name},       {"address", "高雄市左營區某路 1 號"},
                       {"county", "高雄市"}, {"area", "左營區"},
                       {"type", "全素"},     {"q", formatPosition(lat, lon)},
                       {"phone", phone},     {"owner", "false"}};
    // EXPECT is used because ASSERT returns without a value, which a function returning a string
    // does not allow. A refused proposal is noted as a failure, and the key is empty if the answer
    // has none.
    const Reply r = server.post("/v1/meal/test/addmeal?User=" + device, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("_key", "");
  }
  void report(const std::string& key, int kind, const std::string& device,
              const std::string& remark = "") {
    const Reply r = server.post("/v1/closed/test/closed?User=" + device,
                                {{"to", key}, {"types", kind}, {"remark", remark}});
    EXPECT_EQ(r.status, 200) << r.body;
  }
  std::vector<std::string> keysOf(const json& items) {
    std::vector<std::string> keys;
    for (const auto& i : items)
      keys.push_back(i["key"]);
    return keys;
  }
  // Collects the keys of all pages. The first request goes without a token, and each later one
  // carries the token of the page before, until a page comes with an empty one.
  std::vector<std::string> nearbyKeys() {
    std::vector<std::string> keys;
    std::string token;
    do {
      const Reply r = server.post(
          "/v1/meal/test/countyallDistance?User=d" +
              (token.empty() ? "" : "&pageToken=" + urlencode(token)),
          {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}, {"typename", ""}});
      const json page = r.json();
      for (const auto& s : page["result"])
        keys.push_back(s["_key"]);
      token = page["nextPageToken"];
    } while (!token.empty());
    return keys;
  }
  // The cookie and the CSRF token of the current session. Tests that move the clock past its end
  // assign a new one.
  Signed ada;
};

TEST_F(ConsoleApi, ProposalsComeNewestFirstWithTheirLikelyDuplicates) {
  // The name has a full-width １ and must still count as k01's. The place is k01's own, 0.001
  // degrees north of the origin, hence the 0 metres expected below.
  const std::string twin =
      propose("測試素食１號店", kOriginLat + 0.001, kOriginLon);  // k01's place
  // Gives the proposals different times, so that the newest-first order does not rest on a tie.
  server.clock() += 10;
  // Another name at another place, so that only the phone number can make it a duplicate of k02.
  const std::string samePhone = propose("別家", 25, 121.5, "07 5550012");  // k02's number
  server.clock() += 10;
  const std::string alone = propose("新開的店", 24, 121);
  const json page = get("/admin/api/proposals", ada).json();
  EXPECT_EQ(page["total"], 3);
  EXPECT_EQ(keysOf(page["items"]), (std::vector<std::string>{alone, samePhone, twin}));
  EXPECT_TRUE(page["items"][0]["duplicates"].empty());
  EXPECT_EQ(page["items"][1]["duplicates"][0]["key"], "k02");
  EXPECT_EQ(page["items"][1]["duplicates"][0]["samePhone"], true);
  EXPECT_EQ(page["items"][2]["duplicates"][0]["key"], "k01");
  EXPECT_EQ(page["items"][2]["duplicates"][0]["sameName"], true);
  EXPECT_EQ(page["items"][2]["duplicates"][0]["metres"], 0);
  EXPECT_EQ(page["items"][2]["county"], "高雄市");
  EXPECT_NEAR(page["items"][2]["lat"].get<double>(), kOriginLat + 0.001, 1e-9);
  // The device was phone-1, seven characters, so a label of eight cannot be the id itself.
  EXPECT_EQ(page["items"][2]["proposer"].get<std::string>().size(), 8u);
  EXPECT_FALSE(page["items"][2].contains("created_by"));  // the device id stays private
  EXPECT_EQ(page["next"], "");
}

TEST_F(ConsoleApi, QueuesArePagedByTheirCursor) {
  // 23 proposals make a full page of 20 and a second one of 3. The clock moves on after each, so
  // the order is certain.
  for (int i = 0; i < 23; ++i) {
    propose("店" + std::to_string(i), 23 + i * 0.01, 121);
    server.clock() += 1;
  }
  const json first = get("/admin/api/proposals", ada).json();
  ASSERT_EQ(first["items"].size(), 20u);
  ASSERT_NE(first["next"], "");
  const json second = get("/admin/api/proposals?after=" + urlencode(first["next"]), ada).json();
  ASSERT_EQ(second["items"].size(), 3u);
  // The newest come first, so the very first proposal is the last item of the last page.
  EXPECT_EQ(second["items"][2]["name"], "店0");
  EXPECT_EQ(second["next"], "");
  EXPECT_EQ(get("/admin/api/proposals?after=nonsense", ada).status, 400);
}

TEST_F(ConsoleApi, AnApprovedProposalIsListedWithItsReason) {
  const std::string key = propose("新素食館");
  EXPECT_EQ(post("/admin/api/proposals/" + key + "/approve", ada).status, 400);  // no reason
  // Two plain spaces and an ideographic one: a reason of blanks counts as none, also with blanks
  // from outside ASCII.
  EXPECT_EQ(post("/admin/api/proposals/" + key + "/approve", ada, {{"reason", "  　"}}).status,
            400);
  const Reply ok = post("/admin/api/proposals/" + key + "/approve", ada, {{"reason", "資料正確"}});
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json()["error"], false);
  const auto stored = server.storage().console().store(key);
  EXPECT_EQ(stored->state, StoreState::Listed);
  EXPECT_EQ(stored->reviewNote, "資料正確");
  // Asks the app's own search as well, since the approval has to reach the users and not just the
  // stored state.
  const Reply found = server.post("/v1/meal/test/storesall/?User=d",
                                  {{"name", "新素食館"}, {"lat2", "22.6"}, {"lon2", "120.3"}});
  EXPECT_EQ(found.json()["result"][0]["_key"], key);
  // Once decided, a proposal is no longer one.
  EXPECT_EQ(post("/admin/api/proposals/" + key + "/reject", ada, {{"reason", "x"}}).status, 409);
  // An unknown key answers 404, while a store that exists but is no proposal, such as k01, answers
  // 409.
  EXPECT_EQ(post("/admin/api/proposals/nope/approve", ada, {{"reason", "x"}}).status, 404);
  EXPECT_EQ(post("/admin/api/proposals/k01/approve", ada, {{"reason", "x"}}).status, 409);
}

TEST_F(ConsoleApi, ARejectedProposalIsGoneAndItsAuditEntryKeepsTheReason) {
  const std::string key = propose("不是素食");
  ASSERT_EQ(post("/admin/api/proposals/" + key + "/reject", ada, {{"reason", "非素食店家"}}).status,
            200);
  // The app no longer finds the store, although it was not deleted: the audit entry below shows a
  // change of state from proposed to rejected.
  EXPECT_EQ(server.get("/v1/meal/test/InsidePages/" + key + "?User=d").status, 404);
  EXPECT_EQ(get("/admin/api/proposals", ada).json()["total"], 0);
  const auto log = auditOf(key);
  // Only the operator's decision is logged; the proposal sent by the app left no entry of its own.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "reject");
  EXPECT_EQ(log[0].operatorName, "ada");
  EXPECT_EQ(log[0].reason, "非素食店家");
  // Holds because the test does not move the clock between the decision and this line.
  EXPECT_EQ(log[0].time, now());
  EXPECT_EQ(json::parse(log[0].before)["state"], "proposed");
  EXPECT_EQ(json::parse(log[0].after)["state"], "rejected");
  EXPECT_EQ(json::parse(log[0].after)["review_note"], "非素食店家");
}

TEST_F(ConsoleApi, AMergedProposalHandsItsFavouritesRatingsAndMissingFieldsToTheStore) {
  // Takes the opening hours away from k03, so that the merge has a gap to fill from the proposal's
  // 9-17.
  Store k03 = *server.storage().console().store("k03");
  k03.openingHours = "";
  seedStores(server.storage(), {k03});
  const json body = {{"name", "測試素食3號店"}, {"address", "x"},  {"county", "高雄市"},
                     {"area", "左營區"},        {"type", "中式"},  {"q", "22.669634+120.304028"},
                     {"banking_hours", "9-17"}, {"owner", "false"}};
  const std::string key = server.post("/v1/meal/test/addmeal?User=p", body).json()["_key"];
  // The device fan touches the proposal only, so its favourite and rating must move to k03. The
  // device both rates the two differently, 1 and 4, so the merge has to choose between them.
  server.post("/v1/favorites/test/favorites?User=fan", {{"type", "meal"}, {"to", key}});
  server.post("/v1/score/test/score?User=fan", {{"to", key}, {"star", 5}});
  server.post("/v1/score/test/score?User=both", {{"to", key}, {"star", 1}});
  server.post("/v1/score/test/score?User=both", {{"to", "k03"}, {"star", 4}});

  EXPECT_EQ(post("/admin/api/proposals/" + key + "/merge", ada, {{"reason", "同一家"}}).status,
            400);
  // The proposal's own key is among the refused targets: it cannot be merged into itself.
  for (const std::string& target : std::vector<std::string>{"nope", "t9", key}) {
    EXPECT_EQ(post("/admin/api/proposals/" + key + "/merge", ada,
                   {{"reason", "同一家"}, {"target", target}})
                  .status,
              404)
        << target;
  }
  const Reply r = post("/admin/api/proposals/" + key + "/merge", ada,
                       {{"reason", "同一家"}, {"target", "k03"}});
  ASSERT_EQ(r.status, 200) << r.body;
  const Store merged = *server.storage().console().store("k03");
  EXPECT_EQ(merged.openingHours, "9-17");
  // The proposal brought only 中式, which is added after the types k03 already had.
  EXPECT_EQ(merged.types, (std::vector<std::string>{"全素", "西式", "中式"}));
  EXPECT_EQ(server.storage().console().store(key)->state, StoreState::Rejected);
  EXPECT_EQ(server.storage().console().store(key)->reviewNote, "併入 k03：同一家");
  const json fan = server.get("/v1/meal/test/InsidePages/k03?User=fan").json()["result"][0];
  EXPECT_EQ(fan["score"], 5);
  EXPECT_EQ(fan["check"].size(), 1u);
  // A device's own rating of the store stays; the average counts both devices once.
  EXPECT_EQ(server.get("/v1/meal/test/InsidePages/k03?User=both").json()["result"][0]["score"], 4);
  // Two ratings count: the 5 of fan, moved over, and the 4 of both, kept. The 1 that both gave the
  // proposal is dropped.
  EXPECT_EQ(fan["scoresum"], 2);
  // The merge writes an entry under each of the two keys, and each names the other.
  EXPECT_EQ(auditOf("k03").at(0).detail, key + " 併入");
  EXPECT_EQ(auditOf(key).at(0).detail, "併入 k03");
}

TEST_F(ConsoleApi, StoresReportedClosedBySeveralDevicesLeadTheReportQueue) {
  // The stores are reported in the order k05, k07, k09, k08. Only k08 gets kind 2 from two
  // different devices; k07 gets it twice from the same one, and so must not become urgent.
  report("k05", 1, "a", "電話打不通");
  server.clock() += 10;
  report("k07", 2, "a", "關了");
  // One second past the window for repeats, so that the second report of device a does not fall
  // within it.
  server.clock() += kReportRepeatWindow + 1;
  report("k07", 2, "a");  // the same device again a day later counts once
  server.clock() += 10;
  report("k09", 3, "b", "營業時間改了");
  server.clock() += 10;
  report("k08", 2, "a");
  report("k08", 2, "b", "鐵門拉下");
  report("k08", 1, "c");
  ada = signIn();  // the session ended with the day that passed
  const Reply reply = get("/admin/api/reports", ada);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json page = reply.json();
  EXPECT_EQ(page["total"], 4);
  EXPECT_EQ(keysOf(page["items"]), (std::vector<std::string>{"k08", "k09", "k07", "k05"}));
  const json& k08 = page["items"][0];
  EXPECT_EQ(k08["urgent"], true);
  // Devices a and b sent kind 2. Device c sent kind 1, which does not count as closed.
  EXPECT_EQ(k08["closedDevices"], 2);
  EXPECT_EQ(k08["kinds"], json::parse(R"([{"kind":1,"reports":1,"devices":1},
                                           {"kind":2,"reports":2,"devices":2}])"));
  // Reports without a remark are listed too, so the one text sits between two empty ones.
  ASSERT_EQ(k08["remarks"].size(), 3u);
  EXPECT_EQ(k08["remarks"][1]["remark"], "鐵門拉下");
  EXPECT_EQ(k08["remarks"][1]["device"].get<std::string>().size(), 8u);
  EXPECT_EQ(page["items"][2]["urgent"], false);  // one device, twice
}

TEST_F(ConsoleApi, ConfirmingAStoreHandlesItsReportsUntilNewOnesCome) {
  report("k05", 2, "a");
  report("k05", 2, "b");
  EXPECT_EQ(post("/admin/api/stores/k05/confirm", ada).status, 400);
  ASSERT_EQ(post("/admin/api/stores/k05/confirm", ada, {{"reason", "電話確認仍營業"}}).status, 200);
  // One confirmation settles both open reports of the store, and the store leaves the queue.
  EXPECT_EQ(get("/admin/api/reports", ada).json()["total"], 0);
  EXPECT_EQ(server.storage().console().store("k05")->state, StoreState::Listed);
  // Device a reports the same store a second time, so the clock first has to leave its repeat
  // window. Of the three reports made by then, only the last is open, while the store's page shows
  // all three.
  server.clock() += kReportRepeatWindow + 1;
  report("k05", 2, "a", "真的關了");
  ada = signIn();
  const json page = get("/admin/api/reports", ada).json();
  ASSERT_EQ(page["total"], 1);
  EXPECT_EQ(page["items"][0]["closedDevices"], 1);  // only the new report is open
  EXPECT_EQ(page["items"][0]["remarks"].size(), 1u);
  // The store page keeps every report.
  EXPECT_EQ(get("/admin/api/stores/k05", ada).json()["reports"].size(), 3u);
}

TEST_F(ConsoleApi, AClosedStoreLeavesTheListsAndKeepsItsData) {
  report("k02", 2, "a");
  server.post("/v1/score/test/score?User=fan", {{"to", "k02"}, {"star", 5}});
  // The count before closing is the base for the checks below: the nearby list must fall from 25
  // to 24, and the total of the seed's 28 stores to 27.
  ASSERT_EQ(nearbyKeys().size(), 25u);
  ASSERT_EQ(post("/admin/api/stores/k02/close", ada, {{"reason", "已歇業"}}).status, 200);
  const auto keys = nearbyKeys();
  EXPECT_EQ(keys.size(), 24u);
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "k02"), keys.end());
  EXPECT_EQ(server.get("/v1/meal/test/syssum?User=d").json()["mealsum"], 27);
  // Closing the store also settles the open report that device a had made.
  EXPECT_EQ(get("/admin/api/reports", ada).json()["total"], 0);
  EXPECT_EQ(server.storage().console().store("k02")->state, StoreState::Closed);
  EXPECT_EQ(get("/admin/api/stores/k02", ada).json()["store"]["state"], "closed");
  // Closing is for listed stores; reopening for closed ones, which lists them as they were.
  EXPECT_EQ(post("/admin/api/stores/k02/close", ada, {{"reason", "x"}}).status, 409);
  EXPECT_EQ(post("/admin/api/stores/k03/reopen", ada, {{"reason", "x"}}).status, 409);
  EXPECT_EQ(post("/admin/api/stores/nope/close", ada, {{"reason", "x"}}).status, 404);
  ASSERT_EQ(post("/admin/api/stores/k02/reopen", ada, {{"reason", "重新開張"}}).status, 200);
  EXPECT_EQ(nearbyKeys().size(), 25u);
  // The rating given before the store was closed is still there after reopening.
  EXPECT_EQ(server.get("/v1/meal/test/InsidePages/k02?User=fan").json()["result"][0]["score"], 5);
}

// A correction naming no known area, an unknown type or no position is answered in the
// console's words.
TEST_F(ConsoleApi, CorrectionsOfUnknownAreasTypesOrPositionsAreAnsweredExactly) {
  // A form that is right in every field. Each case below replaces a single field, so the message
  // can only be about that one.
  const FormFields good = {{"reason", "依回報修正"}, {"name", "新名字"}, {"address", "新路 2 號"},
                           {"county", "高雄市"},     {"town", "鼓山區"}, {"lat", "22.7"},
                           {"lon", "120.29"},        {"types", "蛋奶素"}};
  const std::string before = server.storage().console().store("k04")->name;
  // The message is compared whole, with the field names in it. A fault in either half of the
  // position names both lat and lon.
  const struct {
    const char* field;
    const char* value;
    const char* msg;
  } cases[] = {
      {"county", "某縣", "查無此縣市 (field \"county\")"},
      {"town", "中正區", "查無此鄉鎮區 (field \"town\")"},
      {"types", "咖啡", "未知的餐廳類型「咖啡」 (field \"types\")"},
      {"types", " ", "請選擇至少一種餐廳類型 (field \"types\")"},
      {"lat", "95", "位置必須是經緯度 (fields \"lat\" and \"lon\")"},
      {"lon", "", "位置必須是經緯度 (fields \"lat\" and \"lon\")"},
  };
  for (const auto& c : cases) {
    FormFields fields;
    for (const auto& [k, v] : good) {
      // k is a string, so this compares the text, although the case holds its field name as a
      // pointer.
      if (k != c.field) fields.emplace_back(k, v);
    }
    fields.emplace_back(c.field, c.value);
    const Reply r = post("/admin/api/stores/k04/correct", ada, fields);
    EXPECT_EQ(r.status, 400) << c.field << " " << c.value;
    EXPECT_EQ(r.json()["msg"], c.msg) << r.body;
  }
  // The form carried a new name each time, so an unchanged one shows that no refused correction
  // was written, not even in part.
  EXPECT_EQ(server.storage().console().store("k04")->name, before);
}

TEST_F(ConsoleApi, ACorrectionReplacesTheFieldsAnOperatorChecks) {
  // A list of pairs and not a map, since types appears twice, once for each type chosen.
  const FormFields good = {{"reason", "依回報修正"},
                           {"name", "新名字"},
                           {"phone", "07-1234567"},
                           {"address", "高雄市鼓山區新路 2 號"},
                           {"county", "高雄市"},
                           {"town", "鼓山區"},
                           {"lat", "22.7"},
                           {"lon", "120.29"},
                           {"types", "蛋奶素"},
                           {"types", "西式"},
                           {"opening_hours", "9-21"},
                           {"rest_days", "週一"},
                           {"url", "https://example.org/"},
                           {"directions", "捷運站旁"},
                           {"cards", "是"}};
  // Drops every entry of the field and adds the given value unless it is empty. For example,
  // without("types", "咖啡") removes both types and leaves the unknown one alone, while
  // without("types") leaves none.
  auto without = [&](const std::string& field, const std::string& value = "") {
    FormFields f;
    for (const auto& [k, v] : good) {
      if (k != field) f.emplace_back(k, v);
    }
    if (!value.empty()) f.emplace_back(field, value);
    return f;
  };
  // Names is a part the message must contain. The long texts are one character over: 101 for a
  // name, where 100 are allowed, and 1001 for directions, where 1000 are. The texts made of
  // invisible characters are not empty as bytes, but must be refused like blanks.
  struct Case {
    FormFields fields;
    std::string names;
  } bad[] = {{without("reason"), "reason"},
             {without("name", " "), "name"},
             {without("address"), "address"},
             {without("county", "某縣"), "county"},
             {without("town", "中正區"), "town"},
             {without("lat", "95"), "lat"},
             {without("lon", "東經"), "lon"},
             {without("types"), "types"},
             {without("types", "咖啡"), "types"},
             // Texts that break the rule of their field, named as the form names them.
             {without("url", "javascript:alert(1)"), "field \"url\""},
             {without("url", "data:text/html,x"), "field \"url\""},
             {without("name", std::string(101, 'x')), "field \"name\""},
             {without("name", "\u200b\u3164\u2800"), "field \"name\""},
             {without("reason", "\ufeff\u200d"), "field \"reason\""},
             {without("reason", std::string(1001, 'x')), "field \"reason\""},
             {without("phone", "07\x01"), "field \"phone\""},
             {without("opening_hours", "9-21\x1b[2J"), "field \"opening_hours\""},
             {without("directions", std::string(1001, 'x')), "field \"directions\""}};
  for (const auto& c : bad) {
    const Reply r = post("/admin/api/stores/k04/correct", ada, c.fields);
    EXPECT_EQ(r.status, 400) << c.names;
    EXPECT_NE(r.json()["msg"].get<std::string>().find(c.names), std::string::npos) << r.body;
  }
  const Reply r = post("/admin/api/stores/k04/correct", ada, good);
  ASSERT_EQ(r.status, 200) << r.body;
  const Store s = *server.storage().console().store("k04");
  EXPECT_EQ(s.name, "新名字");
  EXPECT_EQ(s.town, "鼓山區");
  EXPECT_EQ(s.lat, 22.7);
  // Both types are kept, in the order of the form.
  EXPECT_EQ(s.types, (std::vector<std::string>{"蛋奶素", "西式"}));
  EXPECT_TRUE(s.cardsAccepted);
  EXPECT_EQ(s.restDays, "週一");
  const auto log = auditOf("k04");
  // A single entry, although many forms were sent: the refused ones left nothing in the log.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(json::parse(log[0].before)["name"], "測試素食4號店");
  EXPECT_EQ(json::parse(log[0].after)["name"], "新名字");
  // The search finds it by its new name.
  const Reply found = server.post("/v1/meal/test/storesall/?User=d",
                                  {{"name", "新名字"}, {"lat2", "22.7"}, {"lon2", "120.29"}});
  EXPECT_EQ(found.json()["result"][0]["_key"], "k04");
}

TEST_F(ConsoleApi, StoresWithoutASignOfLifeForAWhileAreStale) {
  // The seed's stores were made in 2020; the clock says 2023.
  const json all = get("/admin/api/stale?days=180", ada).json();
  EXPECT_EQ(all["total"], 28);
  EXPECT_EQ(all["items"][0]["key"], "k01");  // the oldest sign first
  EXPECT_EQ(all["items"][0]["confirmedAt"], "");
  // A rating, a favourite and an operator's confirmation each count as a sign of life, so k01, k02
  // and k03 leave the list: 28 stale stores become 25, and k04 comes first.
  server.post("/v1/score/test/score?User=fan", {{"to", "k01"}, {"star", 4}});
  server.post("/v1/favorites/test/favorites?User=fan", {{"type", "meal"}, {"to", "k02"}});
  ASSERT_EQ(post("/admin/api/stores/k03/confirm", ada, {{"reason", "現場查訪"}}).status, 200);
  const json now = get("/admin/api/stale?days=180", ada).json();
  EXPECT_EQ(now["total"], 25);
  EXPECT_EQ(now["items"][0]["key"], "k04");
  // After 181 days the three new signs are older than 180 days as well, so all 28 stores are stale
  // again. Their signs are still the latest, which puts them at the end of the list.
  server.clock() += 181 * 86400;
  ada = signIn();
  const json later = get("/admin/api/stale?days=180", ada).json();
  EXPECT_EQ(later["total"], 28);
  EXPECT_EQ(later["items"][0]["key"], "k04");
  // The first page holds 20 of the 28 stores, so 8 remain for the second.
  const json last =
      get("/admin/api/stale?days=180&after=" + urlencode(later["next"]), ada).json()["items"];
  ASSERT_EQ(last.size(), 8u);
  EXPECT_EQ(last[7]["key"], "k03");  // confirmed last of all
  EXPECT_NE(last[7]["confirmedAt"], "");
  // The three signs are 181 days old, which is not yet stale when the limit is 200 days, so 25
  // remain.
  EXPECT_EQ(get("/admin/api/stale?days=200", ada).json()["total"], 25);
  EXPECT_EQ(get("/admin/api/stale?days=0", ada).status, 400);
  // The default is the server's setting (180 days).
  EXPECT_EQ(get("/admin/api/stale", ada).json()["days"], 180);
}

TEST_F(ConsoleApi, TheAuditLogIsSearchableAndPaged) {
  post("/admin/api/stores/k01/confirm", ada, {{"reason", "第一次確認"}});
  post("/admin/api/stores/k02/close", ada, {{"reason", "鄰居說關了"}});
  // Enough entries to go beyond a page of 50. The total itself is not fixed here; the two pages
  // only have to add up to it.
  for (int i = 0; i < 55; ++i)
    post("/admin/api/stores/k03/confirm", ada, {{"reason", "例行確認"}});
  const json first = get("/admin/api/audit", ada).json();
  EXPECT_EQ(first["items"].size(), 50u);
  const json rest = get("/admin/api/audit?before=" + first["next"].get<std::string>(), ada).json();
  EXPECT_EQ(first["total"], rest["total"]);
  EXPECT_EQ(first["items"].size() + rest["items"].size(), first["total"].get<std::size_t>());
  EXPECT_EQ(rest["next"], "");
  // The store and the search text must both match: k01 has an entry, but none with 例行. CLOSE in
  // capitals finds the action close, so the search ignores case.
  struct Case {
    std::string query;
    std::size_t count;
  } cases[] = {{"q=" + urlencode("鄰居"), 1},
               {"q=" + urlencode("測試素食2號店"), 1},  // the store's name in its fields
               {"store=k03", 55},
               {"store=k01&q=" + urlencode("例行"), 0},
               {"q=CLOSE", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(get("/admin/api/audit?" + c.query, ada).json()["total"], c.count) << c.query;
  }
  const json store = get("/admin/api/stores/k02", ada).json();
  ASSERT_EQ(store["audit"].size(), 1u);
  EXPECT_EQ(store["audit"][0]["action"], "close");
  EXPECT_EQ(store["audit"][0]["before"]["state"], "listed");
  EXPECT_EQ(store["audit"][0]["after"]["state"], "closed");
  EXPECT_EQ(store["audit"][0]["operator"], "ada");
}

TEST_F(ConsoleApi, TheAuditLogCannotBeChangedOrEmptied) {
  post("/admin/api/stores/k02/close", ada, {{"reason", "x"}});
  // A second connection straight to the file, past the server, so that only the rules kept in the
  // database itself can refuse the statements.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((server.dataDir() / "test.db").c_str(), &db), SQLITE_OK);
  // REPLACE removes the row with the same id and inserts a new one, which would change an entry
  // without any UPDATE or DELETE. The copy takes all columns over and sets only the reason to y.
  const std::string copy =
      " INTO audit_log (id, at, operator, action, store_key, reason, before_json, after_json, "
      "detail) SELECT id, at, operator, action, store_key, 'y', before_json, after_json, detail "
      "FROM audit_log";
  // Besides the attempts on the log, one statement gives a store a state other than those the
  // server uses, which the database must refuse too.
  for (const std::string& sql :
       {std::string("UPDATE audit_log SET reason = 'y'"), std::string("DELETE FROM audit_log"),
        std::string("UPDATE stores SET state = 'gone' WHERE key = 'k01'"), "REPLACE" + copy,
        "INSERT OR REPLACE" + copy}) {
    char* error = nullptr;
    EXPECT_NE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql;
    // SQLite allocates the message, so it has to be freed with SQLite's own function, which
    // accepts null.
    sqlite3_free(error);
  }
  sqlite3_close(db);
  EXPECT_EQ(auditOf("k02").at(0).reason, "x");
}

TEST_F(ConsoleApi, ExportAndImportGoThroughTheStoreCsv) {
  // A spreadsheet would take a name starting with = for a formula. The export puts an apostrophe
  // before it, which is looked for in the body below.
  Store formula = *server.storage().console().store("k06");
  formula.name = "=HYPERLINK(\"x\")";
  seedStores(server.storage(), {formula});
  const Reply csv = get("/admin/api/export", ada);
  ASSERT_EQ(csv.status, 200);
  EXPECT_EQ(csv.contentType, "text/csv; charset=utf-8");
  EXPECT_NE(csv.header("Content-Disposition").find("attachment"), std::string::npos);
  EXPECT_NE(csv.body.find("'=HYPERLINK"), std::string::npos);
  // The export changes no store, yet it has an entry in the log.
  EXPECT_EQ(console().audit({"", std::nullopt, std::nullopt, 1}).rows.at(0).action, "export");

  // One row replaces k06 under its old name, ten are new, each with its longest free text: the
  // body is beyond 64 KiB.
  std::string text = csv.body.substr(0, csv.body.find('\n') + 1);
  // Searching with the line break before the key finds the start of a row and not the same text
  // within one; the 1 added skips that break.
  const std::string k06 = csv.body.substr(csv.body.find("\nk06,") + 1);
  // The key and its comma take four characters, so the search from position 4 finds the comma
  // after the name. The rest of the row is kept from there. This relies on the old name having no
  // comma in it.
  text +=
      "k06,測試素食6號店" + k06.substr(k06.find(',', 4), k06.find('\n') - k06.find(',', 4)) + "\n";
  // Repeats a whole string, because these characters take several bytes in UTF-8 and the string
  // constructor repeats only a single char.
  const auto repeated = [](const char* character, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
      out += character;
    return out;
  };
  constexpr int kNew = 10;
  for (int i = 0; i < kNew; ++i) {
    // The empty first column makes the row a new store. The 500, 1000 and 1100 characters take
    // three bytes each, 7800 a row, so ten rows come to more than 78000 bytes, beyond the 65536 of
    // 64 KiB.
    text += ",匯入的店,全素,,高雄市某路,高雄市,左營區,22.6,120.3," + repeated("時", 500) + ",," +
            ",\"" + repeated("路", 1000) + "\",否,listed,,,,否," + repeated("審", 1100) + "\n";
  }
  ASSERT_GT(text.size(), 64u * 1024);
  // Sent without the form helper, because the body is the CSV itself. The reason then has to come
  // in the query, and is missing here.
  const Reply noReason = httpRequest(server.port(), "POST", "/admin/api/import", text,
                                     {{"Cookie", ada.cookie}, {"X-CSRF-Token", ada.csrf}});
  EXPECT_EQ(noReason.status, 400);
  const Reply imported = httpRequest(
      server.port(), "POST", "/admin/api/import?reason=" + urlencode("新清單"), text,
      {{"Cookie", ada.cookie}, {"X-CSRF-Token", ada.csrf}, {"Content-Type", "text/csv"}});
  ASSERT_EQ(imported.status, 200) << imported.body;
  ASSERT_EQ(imported.json()["keys"].size(), 1u + kNew);
  EXPECT_EQ(server.storage().console().store("k06")->name, "測試素食6號店");
  // The keys come in the order of the rows: the first is k06, the second the first new store.
  const std::string fresh = imported.json()["keys"][1];
  EXPECT_EQ(server.storage().console().store(fresh)->name, "匯入的店");
  const auto log = auditOf("k06");
  // The old name is logged without the apostrophe, which belongs to the exported text and not to
  // the stored name.
  EXPECT_EQ(json::parse(log.at(0).before)["name"], "=HYPERLINK(\"x\")");
  EXPECT_EQ(log.at(0).reason, "新清單");
  // A store made by the import has no earlier state to show.
  EXPECT_EQ(auditOf(fresh).at(0).before, "");

  // Only the import takes bodies beyond 64 KiB.
  EXPECT_EQ(
      post("/admin/api/stores/k01/confirm", ada, {{"reason", std::string(70 * 1024, 'x')}}).status,
      413);

  // A file with a bad row writes nothing.
  const std::string bad =
      text.substr(0, text.find('\n') + 1) + ",壞的,全素,,x,高雄市,左營區,north,120,,,,,否,,\n";
  const Reply refused = httpRequest(server.port(), "POST", "/admin/api/import?reason=x", bad,
                                    {{"Cookie", ada.cookie}, {"X-CSRF-Token", ada.csrf}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_FALSE(refused.json()["errors"].empty());
  // The seed's 28 stores and the ten new ones: the row for k06 replaced a store, and the refused
  // file added none.
  EXPECT_EQ(server.storage().maintenance().storeCount(), 28 + kNew);
  // The token comes in the header only: a CSV body is no form.
  EXPECT_EQ(httpRequest(server.port(), "POST", "/admin/api/import?reason=x&csrf=" + ada.csrf, text,
                        {{"Cookie", ada.cookie}})
                .status,
            403);
}

TEST_F(ConsoleApi, TheSessionTellsTheQueueCounts) {
  propose("待審");
  report("k01", 2, "a");
  const json s = get("/admin/api/session", ada).json();
  EXPECT_EQ(s["operator"], "ada");
  // The report on k01 is no sign of life, so the seed's 28 stores all stay stale, and the new
  // proposal is not counted among them.
  EXPECT_EQ(s["counts"], json::parse(R"({"proposals":1,"reports":1,"stale":28})"));
  const json areas = get("/admin/api/areas", ada).json();
  EXPECT_EQ(areas["areas"][1]["towns"], json({"左營區", "鼓山區"}));
  EXPECT_EQ(areas["types"][0], "全素");
  // The correction form takes the server's own limits.
  EXPECT_EQ(areas["limits"], json::parse(R"({"name":100,"phone":40,"address":200,
    "opening_hours":500,"rest_days":200,"url":2000,"directions":1000})"));
  const json found =
      get("/admin/api/stores?q=" + urlencode("測試素食2號") + "&lat=22.6&lon=120.3", ada).json();
  EXPECT_EQ(found["items"].size(), 1u);
  EXPECT_EQ(found["items"][0]["key"], "k02");
}

TEST_F(ConsoleApi, AnApprovalOnTheCommandLineWritesAnAuditEntryToo) {
  const std::string key = propose("命令列審核");
  const std::string db = server.databaseUrl();
  // Works on the database of the server that is still running, reached through the same URL and
  // data folder.
  ASSERT_EQ(runServerCommand({"admin", "approve", key, "--reason", "ok", "--database", db, "--data",
                              server.dataDir().string()})
                .status,
            0);
  const auto log = auditOf(key);
  ASSERT_EQ(log.size(), 1u);
  // Nobody is signed in on the command line, so the entry carries a fixed name in place of an
  // operator's.
  EXPECT_EQ(log[0].operatorName, kCommandLineOperator);
  EXPECT_EQ(log[0].action, "approve");
}

// A refused request names its first fault, in the order the console checks them, and writes
// nothing to the audit log.
TEST_F(ConsoleApi, ARefusalNamesTheFirstFaultAndWritesNothing) {
  // Several rows have more than one fault, to pin down the order of the checks. A malformed form
  // comes before an unknown action, and a merge asks for its target and reason before it looks for
  // the proposal. A correction, however, looks for the store before it asks for the missing
  // fields, and for the reason before the address.
  struct Case {
    const char* method;
    std::string target;
    std::string body;
    int status;
    std::string msg;  // a part of the answer's msg
  } cases[] = {
      {"POST", "/admin/api/stores/k01/nope", "reason=%zz", 400, "表單格式錯誤"},
      {"POST", "/admin/api/stores/k01/nope", "reason=x", 404, "no such action"},
      {"POST", "/admin/api/proposals/nope/merge", "reason=x", 400, "請選擇要併入的店家"},
      {"POST", "/admin/api/proposals/nope/merge", "target=k03", 400, "請填寫理由"},
      {"POST", "/admin/api/stores/nope/correct", "reason=x", 404, "查無此店家"},
      {"POST", "/admin/api/stores/k01/correct", "name=x", 400, "請填寫理由"},
      {"POST", "/admin/api/stores/k01/correct", "reason=x&name=x", 400, "請填寫地址"},
      {"POST", "/admin/api/stores/k01/close", "reason=%20", 400, "請填寫理由"},
      {"GET", "/admin/api/stale?days=0", "", 400, "days must be from 1 to 3650"},
      {"GET", "/admin/api/proposals?after=12", "", 400, "invalid cursor"},
      {"GET", "/admin/api/reports?after=1:x:k01", "", 400, "invalid cursor"},
      {"GET", "/admin/api/audit?before=x", "", 400, "invalid before"},
  };
  // Taken before the requests and compared afterwards, so entries made earlier do not matter.
  const auto logged = console().audit({"", std::nullopt, std::nullopt, 100}).total;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.body);
    // The body is sent as written, since a form encoder could not produce the broken escape %zz.
    const Reply r = httpRequest(server.port(), c.method, c.target, c.body,
                                {{"Cookie", ada.cookie}, {"X-CSRF-Token", ada.csrf}});
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(r.json().value("msg", "").find(c.msg), std::string::npos) << r.body;
  }
  EXPECT_EQ(console().audit({"", std::nullopt, std::nullopt, 100}).total, logged);
}

}  // namespace
}  // namespace qinghe::server::test
