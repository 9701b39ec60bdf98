/*
 * Checks how answer bodies become records, and how bad ones are turned down. The parsers are
 * lenient inside a record, where missing or odd fields take defaults and numbers are clamped to a
 * sensible range, but strict about the envelope around it, where a wrong shape gives no value at
 * all. The first tests call the parsers directly with JSON text; the BackendAnswers tests go
 * through the client with scripted HTTP answers and check the success or failure that reaches the
 * callback.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/backend_api.h"
#include "services/envelopes.h"
#include "services/geocoding.h"
#include "services/records.h"
#include "services_fixture.h"

namespace qinghe::services {
namespace {

using testing::ApiFixture;

// "sum" arrives as text and is still read as the number 12; a token that isn't empty means there
// is a next page.
TEST(ListEnvelope, ReadsResultTokenAndSum) {
  const auto page = parseListPage<StoreSummary>(
      R"({"result":[{"_key":"a"},{"_key":"b"}],"nextPageToken":"t+1","sum":"12"})",
      parseStoreSummary);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->result.size(), 2u);
  EXPECT_EQ(page->result[1].key, "b");
  EXPECT_EQ(page->nextPageToken, "t+1");
  EXPECT_EQ(page->sum, 12);
  EXPECT_TRUE(page->hasNextPage());
}

// A missing, null or empty "result" is an empty page, while a "result" of another kind, a true
// error flag or broken JSON gives no page. Entries that aren't objects are dropped, so
// [{"_key":"a"},3,"x",null] leaves one record. If a list has entries but none is an object, the
// whole page is rejected.
TEST(ListEnvelope, ToleratesMissingPartsAndRejectsWhatIsNoList) {
  const struct {
    const char* body;
    bool usable;
    std::size_t records;
  } cases[] = {
      {R"({"result":[]})", true, 0},
      {R"({})", true, 0},
      {R"({"result":null,"nextPageToken":null})", true, 0},
      {R"({"error":false,"result":[{"_key":"a"}]})", true, 1},
      {R"({"error":true,"msg":"invalid pageToken"})", false, 0},
      {R"({"result":[{"_key":"a"},3,"x",null]})", true, 1},
      {R"({"result":[3,"x",null]})", false, 0},
      {R"({"result":[[{"_key":"a"}]]})", false, 0},
      {R"({"result":{"_key":"a"}})", false, 0},
      {R"({"result":"none"})", false, 0},
      {R"([{"_key":"a"}])", false, 0},
      {"", false, 0},
      {"<html>502 Bad Gateway</html>", false, 0},
      {R"({"result":[{"_key":"a"})", false, 0},
      {"\xff\xfe", false, 0},
  };
  for (const auto& c : cases) {
    const auto page = parseListPage<StoreSummary>(c.body, parseStoreSummary);
    EXPECT_EQ(page.has_value(), c.usable) << c.body;
    // None of the usable bodies has a token or a sum, so both must read as absent: the sum is
    // empty, not 0.
    if (page) {
      EXPECT_EQ(page->result.size(), c.records) << c.body;
      EXPECT_FALSE(page->hasNextPage()) << c.body;
      EXPECT_FALSE(page->sum) << c.body;
    }
  }
}

// A list answer with n store records and the given sum (raw JSON text).
std::string pageOf(std::size_t n, const std::string& sum = "1") {
  // For n = 2 and the default sum this gives
  // {"result":[{"_key":"k0"},{"_key":"k1"}],"nextPageToken":"t","sum":1}. `sum` is pasted in
  // unquoted, so a caller who wants text must pass the quotes too.
  std::string body = R"({"result":[)";
  for (std::size_t i = 0; i < n; ++i)
    body += std::string(i == 0 ? "" : ",") + R"({"_key":"k)" + std::to_string(i) + R"("})";
  return body + R"(],"nextPageToken":"t","sum":)" + sum + "}";
}

// The limit itself is still accepted. One record more rejects the whole page; it isn't cut down to
// the limit.
TEST(ListEnvelope, APageHoldsAtMostTheRecordsOneAnswerMayCarry) {
  const auto full = parseListPage<StoreSummary>(pageOf(kMaxPageRecords), parseStoreSummary);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->result.size(), kMaxPageRecords);
  EXPECT_FALSE(parseListPage<StoreSummary>(pageOf(kMaxPageRecords + 1), parseStoreSummary));
  EXPECT_FALSE(parseListPage<StoreSummary>(pageOf(100'000), parseStoreSummary));
}

// Sums are held between 0 and 1,000,000: -1 becomes 0, 1,000,001 becomes 1,000,000, and 1e300,
// which no 64-bit integer can hold, becomes 1,000,000 as well. A number in quotes counts as a
// number.
TEST(ListEnvelope, SumIsClampedToACountThatCanBeMeant) {
  const struct {
    const char* sum;
    std::int64_t read;
  } cases[] = {
      {"-9223372036854775808", 0},
      {"-1", 0},
      {"0", 0},
      {"\"25\"", 25},
      {"1000000", 1'000'000},
      {"1000001", 1'000'000},
      {"10000000", 1'000'000},
      {"9223372036854775807", 1'000'000},
      {"1e300", 1'000'000},
  };
  for (const auto& c : cases) {
    const auto page = parseListPage<StoreSummary>(pageOf(1, c.sum), parseStoreSummary);
    ASSERT_TRUE(page) << c.sum;
    EXPECT_EQ(page->sum, c.read) << c.sum;
  }
  // A sum that is no number stays absent.
  EXPECT_FALSE(parseListPage<StoreSummary>(pageOf(1, "\"many\""), parseStoreSummary)->sum);
}

// Loads a second page into the first, as a list does when it is scrolled on.
TEST(ListEnvelope, LaterPageAppendsRecordsAndReplacesToken) {
  auto held =
      *parseListPage<Video>(R"({"result":[{"videoId":"1"}],"nextPageToken":"p2"})", parseVideo);
  const auto first = held.append(*parseListPage<Video>(
      R"({"result":[{"videoId":"2"},{"videoId":"3"}],"nextPageToken":""})", parseVideo));
  // The value is the index of the first new record, which is the size held before (1), not the
  // number of records added (2).
  EXPECT_EQ(first, 1u);
  ASSERT_EQ(held.result.size(), 3u);
  EXPECT_EQ(held.result[2].videoId, "3");
  // The later page's empty token replaces "p2", which ends the paging.
  EXPECT_FALSE(held.hasNextPage());
}

// There are three outcomes for a readable reply, not two: false is accepted, true or the text
// "true" is refused, and a missing flag or the number 0 is neither. So !accepted() doesn't mean
// refused(). A body that isn't a JSON object gives no reply at all.
TEST(WriteEnvelope, ErrorFlagDecidesDoneAndRefused) {
  const struct {
    const char* body;
    bool usable;
    bool accepted;
    bool refused;
    const char* msg;
  } cases[] = {
      {R"({"error":false})", true, true, false, ""},
      {R"({"error":true,"msg":"已重覆回報唷"})", true, false, true, "已重覆回報唷"},
      {R"({"error":"true","msg":"x"})", true, false, true, "x"},
      {R"({"msg":"ok"})", true, false, false, "ok"},
      {R"({"error":0})", true, false, false, ""},
      {"true", false, false, false, ""},
      {"not json", false, false, false, ""},
  };
  for (const auto& c : cases) {
    const auto reply = parseWriteReply(c.body);
    // ASSERT stops at a mismatch, so after it a missing reply is an expected one and can be
    // skipped.
    ASSERT_EQ(reply.has_value(), c.usable) << c.body;
    if (!reply) continue;
    EXPECT_EQ(reply->accepted(), c.accepted) << c.body;
    EXPECT_EQ(reply->refused(), c.refused) << c.body;
    EXPECT_EQ(reply->msg, c.msg) << c.body;
  }
}

// Three records show the same fields absent, given in loose forms, and given as the wrong kind.
// Parsing one gives a record in each case, never a failure.
TEST(StoreSummaryRecord, DefaultsAndNumericText) {
  const auto blank = parseStoreSummary(json::Json::parse(R"({"_key":"k","name":"素"})"));
  EXPECT_TRUE(blank.type.empty());
  EXPECT_EQ(blank.distance, 0);
  EXPECT_EQ(blank.closed2, 0);
  EXPECT_EQ(blank.phone, "");

  // Numbers may be text with spaces around them, so " 523 " is read as 523, and a numeric key
  // becomes the text "123". Text itself isn't trimmed: the phone stays " ".
  const auto full = parseStoreSummary(json::Json::parse(
      R"({"_key":123,"name":"晨露","type":["中式","火鍋",7,null],"phone":" ",
          "address":"高雄市","distance":" 523 ","closed2":"3","score":"4.5","scoresum":10,
          "q":"22.6+120.3","createdat":"2016-01-01 00:00:00"})"));
  EXPECT_EQ(full.key, "123");
  // The number 7 is turned into text, while null is left out.
  EXPECT_EQ(full.type, (std::vector<std::string>{"中式", "火鍋", "7"}));
  EXPECT_EQ(full.phone, " ");
  EXPECT_EQ(full.distance, 523);
  EXPECT_EQ(full.closed2, 3);
  EXPECT_EQ(full.score, 4.5);
  EXPECT_EQ(full.scoresum, 10);
  EXPECT_EQ(full.createdat, "2016-01-01 00:00:00");
  // `raw` keeps the source record, so fields such as "q" can still be looked up there.
  EXPECT_EQ(full.raw["q"], "22.6+120.3");

  // An object or a list where a plain value belongs counts as absent and gives the default.
  const auto odd = parseStoreSummary(
      json::Json::parse(R"({"type":{"a":1},"distance":"far","closed2":[1],"name":{"x":1}})"));
  EXPECT_TRUE(odd.type.empty());
  EXPECT_EQ(odd.distance, 0);
  EXPECT_EQ(odd.closed2, 0);
  EXPECT_EQ(odd.name, "");

  // A record that is not an object gives an empty record.
  EXPECT_EQ(parseStoreSummary(json::Json(42)).key, "");
}

// Distance is held to 0..20,038,000, score to 0..5, and closed2 and scoresum to 0..1,000,000. The
// third case sits exactly on the upper limits and must pass unchanged; the last shows that
// fractions within the range survive, even from text.
TEST(StoreSummaryRecord, NumbersAreClampedToWhatTheyCanMean) {
  const struct {
    const char* record;
    double distance;
    double score;
    std::int64_t closed2;
    double scoresum;
  } cases[] = {
      {R"({"distance":1e308,"score":1e308,"closed2":9223372036854775807,"scoresum":1e308})",
       20'038'000, 5, 1'000'000, 1'000'000},
      {R"({"distance":-5,"score":-2,"closed2":-9223372036854775808,"scoresum":-1})", 0, 0, 0, 0},
      {R"({"distance":20038000,"score":5,"closed2":1000000,"scoresum":1000000})", 20'038'000, 5,
       1'000'000, 1'000'000},
      // Farther than any two places on Earth, more reports than there are users.
      {R"({"distance":40000000,"closed2":10000000,"scoresum":10000000})", 20'038'000, 0, 1'000'000,
       1'000'000},
      {R"({"distance":"1234.5","score":"3.5","closed2":"2","scoresum":"7"})", 1234.5, 3.5, 2, 7},
  };
  for (const auto& c : cases) {
    const auto s = parseStoreSummary(json::Json::parse(c.record));
    EXPECT_EQ(s.distance, c.distance) << c.record;
    EXPECT_EQ(s.score, c.score) << c.record;
    EXPECT_EQ(s.closed2, c.closed2) << c.record;
    EXPECT_EQ(s.scoresum, c.scoresum) << c.record;
  }
}

// Clamping happens in more than one place: when an answer is parsed, and again when counts are
// written into the app's state.
TEST(CountsAndReports, CountsAreClampedToWhatTheyCanMean) {
  const auto counts = parseCountsAnswer(
      R"({"activitysum":-9223372036854775808,"mealsum":9223372036854775807,"famealsum":"-3",)"
      R"("videosum":1e300,"addmealsum":10000000})");
  ASSERT_TRUE(counts);
  // The fields stand in the order activitysum, mealsum, famealsum, videosum, addmealsum; the "-3"
  // given as text becomes 0 like any negative number.
  EXPECT_EQ(*counts, (Counts{0, 1'000'000, 0, 1'000'000, 1'000'000}));
  auto myapp = testing::filledMyapp();
  // These counts are made by hand and never went through the parser, so applyCounts has to clamp
  // them itself: -1 becomes 0 and 10^12 becomes 1,000,000.
  app::applyCounts(Counts{-1, 1'000'000'000'000, 2, 3, 4}, myapp);
  EXPECT_EQ(myapp.activityCount, 0);
  EXPECT_EQ(myapp.mealCount, 1'000'000);

  // The two numbers lie at the ends of the 64-bit range. Each is clamped by itself, so the total
  // is 0 + 1,000,000.
  const auto d =
      *parseStoreDetailAnswer(R"({"result":[{"closed":[{"types":1,"number":-9223372036854775808},)"
                              R"({"types":2,"number":9223372036854775807}]}]})");
  EXPECT_EQ(d.reportCount(1), 0);
  EXPECT_EQ(d.reportCount(2), 1'000'000);
  EXPECT_EQ(d.reportTotal(), 1'000'000);
}

// Covers the values derived from nested lists: report counts per type and in total, the favourite
// mark, the video keys and whether cards are taken.
TEST(StoreDetailRecord, ReportCountsFavouriteAndCards) {
  const auto d = *parseStoreDetailAnswer(
      R"({"result":[{"name":"晨露","closed":[{"types":1,"number":2},{"types":"2","number":"3"},
          "junk"],"check":[{"to":"k"}],"mname":[{"key":"vid1"},{"key":"vid2"}],
          "iscard":"否","score":"9"}]})");
  // 2 reports of type 1 and 3 of type 2, the latter given as text; the entry "junk" is skipped. A
  // type without an entry, such as 3, counts 0.
  EXPECT_EQ(d.reportTotal(), 5);
  EXPECT_EQ(d.reportCount(2), 3);
  EXPECT_EQ(d.reportCount(3), 0);
  // Any entry in "check" marks a favourite; the empty list further down doesn't.
  EXPECT_TRUE(d.isFavourite);
  EXPECT_EQ(d.mname, (std::vector<std::string>{"vid1", "vid2"}));
  EXPECT_FALSE(d.takesCards());
  EXPECT_EQ(d.score, 5);

  // An absent "iscard" stays empty instead of becoming a "no", yet takesCards() is false for both.
  const auto bare = *parseStoreDetailAnswer(R"({"result":[{"name":"x","check":[]}]})");
  EXPECT_TRUE(bare.type.empty());
  EXPECT_TRUE(bare.closed.empty());
  EXPECT_FALSE(bare.isFavourite);
  EXPECT_FALSE(bare.iscard);
  EXPECT_FALSE(bare.takesCards());
  EXPECT_EQ(bare.score, 0);
  // The score is rounded to a whole number here, 2.6 to 3, whereas a store summary keeps its 4.5.
  // It is held to 0..5 as well, so "9" gives 5 and "-1" gives 0.
  EXPECT_EQ(parseStoreDetailAnswer(R"({"result":[{"score":2.6}]})")->score, 3);
  EXPECT_EQ(parseStoreDetailAnswer(R"({"result":[{"score":"-1"}]})")->score, 0);
  EXPECT_TRUE(parseStoreDetailAnswer(R"({"result":[{"iscard":"是"}]})")->takesCards());

  // Unlike a list page, a detail answer needs a record: an empty "result" is a failure.
  EXPECT_FALSE(parseStoreDetailAnswer(R"({"result":[]})"));
  EXPECT_FALSE(parseStoreDetailAnswer("[]"));
}

// All three must be real text. Unlike a summary's name or key, a number here isn't turned into
// text.
TEST(StoreDetailRecord, OpeningStatusAndCheckDateAreOptionalTexts) {
  const auto d =
      *parseStoreDetailAnswer(R"({"result":[{"open_now":"closed","next_change":"2026-11-04 10:30",)"
                              R"("checked_at":"2026-11-03"}]})");
  EXPECT_EQ(d.open_now, "closed");
  EXPECT_EQ(d.next_change, "2026-11-04 10:30");
  EXPECT_EQ(d.checked_at, "2026-11-03");
  // An older server sends none; a value that is not text counts as absent.
  const auto old = *parseStoreDetailAnswer(R"({"result":[{"name":"x"}]})");
  EXPECT_FALSE(old.open_now || old.next_change || old.checked_at);
  const auto odd = *parseStoreDetailAnswer(
      R"({"result":[{"open_now":1,"next_change":null,"checked_at":["2026-11-03"]}]})");
  EXPECT_FALSE(odd.open_now || odd.next_change || odd.checked_at);
}

// Runs the smaller parsers once each, with the odd inputs they accept or reject.
TEST(OtherRecords, ActivityVideoAreaCountsTypesVersion) {
  const auto a = parseActivity(json::Json::parse(
      R"({"name":"蔬食節","image":"p1.jpg","startdate":"2016-1-2","enddate":"2016-1-3",
          "datatime":"每日","address":"高雄","url":"http://x","phone":"07"})"));
  // The "v" prefix is the one used for picture files on disk; a video's thumbnail gets it in front
  // of the id.
  EXPECT_EQ(a.pictureFileName(), "vp1.jpg");
  EXPECT_EQ(a.enddate, "2016-1-3");

  const auto v = parseVideo(json::Json::parse(
      R"({"videoId":"abc","title":"t","teacher":"老師","duration":"PT3M2S","mname":[{"_key":"s1"}]})"));
  EXPECT_TRUE(v.tagname.empty());
  // A video lists its stores under "_key", while a store detail lists its videos under "key".
  EXPECT_EQ(v.mname, (std::vector<std::string>{"s1"}));
  EXPECT_EQ(v.thumbnailFileName(), "vabc");

  const auto areas = parseAreas(
      R"({"result":[{"county":"高雄市","area":["左營區",3,"鼓山區"]},{"county":"臺東縣"}]})");
  ASSERT_TRUE(areas);
  ASSERT_EQ(areas->size(), 2u);
  // The number 3 among the town names is dropped, not turned into text as in a store's types. A
  // county without "area" stays in the list with no towns.
  EXPECT_EQ((*areas)[0].area, (std::vector<std::string>{"左營區", "鼓山區"}));
  EXPECT_TRUE((*areas)[1].area.empty());

  const auto counts = parseCountsAnswer(R"({"activitysum":"12","mealsum":300,"videosum":4.0})");
  ASSERT_TRUE(counts);
  // "12" is read from text and 4.0 as the whole number 4; the two counts not sent are 0.
  EXPECT_EQ(*counts, (Counts{12, 300, 0, 4, 0}));
  auto myapp = testing::filledMyapp();
  app::applyCounts(*counts, myapp);
  EXPECT_EQ(myapp.activityCount, 12);
  EXPECT_EQ(myapp.favoCount, 0);
  EXPECT_FALSE(parseCountsAnswer("12"));

  // Only the first record's names are used, so "x" is ignored. An empty "result" is an empty list,
  // which differs from the missing value for a body that isn't JSON.
  EXPECT_EQ(parseTypeList(R"({"result":[{"typename":["中式","西式"]},{"typename":["x"]}]})"),
            (std::vector<std::string>{"中式", "西式"}));
  EXPECT_EQ(parseTypeList(R"({"result":[]})"), std::vector<std::string>{});
  EXPECT_FALSE(parseTypeList("oops"));

  // The body is a bare number, with or without quotes and surrounding space. A fraction, an empty
  // body, or a number too large for a double gives no version.
  EXPECT_EQ(parseVersionCode("7"), 7);
  EXPECT_EQ(parseVersionCode(" 12\n"), 12);
  EXPECT_EQ(parseVersionCode("\"15\""), 15);
  EXPECT_FALSE(parseVersionCode("12.5"));
  EXPECT_FALSE(parseVersionCode("abc"));
  EXPECT_FALSE(parseVersionCode(""));
  EXPECT_FALSE(parseVersionCode("1e400"));
}

// Through the client: a transfer failure and a body that is not the JSON expected reach the
// caller the same way, each with its reason.
TEST(BackendAnswers, BadBodyIsHandledLikeAFailure) {
  // Three answers are scripted for the same address and are used in that order, one per call: a
  // failed transfer, a page of HTML, then a proper list.
  ApiFixture f;
  f.http.fail("countyallDistance");
  f.http.succeed("countyallDistance", "<html>oops</html>");
  f.http.succeed("countyallDistance", R"({"result":[{"_key":"a","distance":"1234"}],"sum":1})");
  std::vector<Result<StoreList>> answers;
  for (int i = 0; i < 3; ++i) {
    f.api.nearbyStores(app::nearbyQueryOf(f.myapp), {}, "",
                       [&](Result<StoreList> r) { answers.push_back(std::move(r)); });
  }
  f.settle();
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_FALSE(answers[0]);
  // `kind` tells the reasons apart: Network when no answer came, BadBody when one came but
  // couldn't be read.
  EXPECT_EQ(answers[0].error().kind, Failure::Kind::Network);
  ASSERT_FALSE(answers[1]);
  EXPECT_EQ(answers[1].error().kind, Failure::Kind::BadBody);
  ASSERT_TRUE(answers[2]);
  EXPECT_EQ(answers[2]->result.at(0).distance, 1234);
  EXPECT_EQ(answers[2]->sum, 1);
}

// An answer longer than one answer may be fails as its transfer does, for every request of
// the backend and of the geocoder, before anything is parsed.
TEST(BackendAnswers, ABodyLongerThanAnAnswerMayBeIsAFailure) {
  ApiFixture f;
  // Spaces after the JSON are still valid JSON, so only the length can make the first answer fail.
  const std::string padding(kMaxAnswerBytes, ' ');
  f.http.succeed("countyallDistance", R"({"result":[]})" + padding);
  // {"result":[]} is 13 bytes long, so with kMaxAnswerBytes - 13 spaces this body is exactly at
  // the limit and is accepted. The one before it is 13 bytes over.
  f.http.succeed("countyallDistance", R"({"result":[]})" + padding.substr(0, kMaxAnswerBytes - 13));
  std::vector<Result<StoreList>> answers;
  for (int i = 0; i < 2; ++i) {
    f.api.nearbyStores(app::nearbyQueryOf(f.myapp), {}, "",
                       [&](Result<StoreList> r) { answers.push_back(std::move(r)); });
  }
  f.settle();
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_FALSE(answers[0]);
  // The kind is Network, not BadBody, since the transfer itself was ended.
  EXPECT_EQ(answers[0].error().kind, Failure::Kind::Network);
  EXPECT_EQ(answers[0].error().msg, "response body too large");
  EXPECT_TRUE(answers[1]);

  // These two are called only for the requests they record; the loop below then checks them along
  // with the two nearby requests.
  f.api.counts({}, [](const Result<Counts>&) {});
  f.api.storeDetail("k", {}, [](const Result<StoreDetail>&) {});
  const GeocoderSettings geo{"http://geo/", ""};
  for (const auto& request : f.http.requests())
    EXPECT_EQ(request.maxBodyBytes, kMaxAnswerBytes) << request.url;
  // The geocoder's requests are built directly and never sent, so the loop above doesn't see them.
  EXPECT_EQ(reverseGeocodeRequest(geo, 25, 121).maxBodyBytes, kMaxAnswerBytes);
  EXPECT_EQ(forwardGeocodeRequest(geo, "高雄市").maxBodyBytes, kMaxAnswerBytes);
}

// An empty body is enough for a login to be done, while a rating whose transfer fails is a
// failure.
TEST(BackendAnswers, LoginAndRatingNeedOnlyAnAnswer) {
  ApiFixture f;
  f.http.succeed("loginuser", "");
  f.http.fail("score");
  std::optional<Result<Done>> login, rating;
  f.api.login({}, [&](Result<Done> r) { login = r; });
  f.api.rate("k", 3, {}, [&](Result<Done> r) { rating = r; });
  f.settle();
  // Both callbacks must have run before the results inside the optionals are read.
  ASSERT_TRUE(login && rating);
  EXPECT_TRUE(*login);
  EXPECT_FALSE(*rating);
}

// A rating is done with any answer but a refusal, whatever its status; the reply is read no
// further.
TEST(BackendAnswers, ARatingFailsOnlyInTransferOrByARefusal) {
  const struct {
    const char* name;
    engine::HttpResponse reply;
    // The failure expected; nullopt means the rating must be done, as it is even for the 502 whose
    // body isn't JSON.
    std::optional<Failure> failure;
  } cases[] = {
      {"accepted", {.status = 200, .body = R"({"error":false})"}, std::nullopt},
      {"empty", {.status = 200, .body = ""}, std::nullopt},
      {"not JSON", {.status = 502, .body = "Bad Gateway"}, std::nullopt},
      {"refused",
       {.status = 200, .body = R"({"error":true,"msg":"已評分"})"},
       Failure{Failure::Kind::Refused, 200, "已評分"}},
      {"refused with a status",
       {.status = 403, .body = R"({"error":"true","msg":"不行"})"},
       Failure{Failure::Kind::Refused, 403, "不行"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so each scripted reply meets exactly one rating.
    ApiFixture f;
    f.http.answer("score", c.reply);
    std::optional<Result<Done>> rating;
    f.api.rate("k", 3, {}, [&](Result<Done> r) { rating = r; });
    f.settle();
    ASSERT_TRUE(rating);
    // Compares the whole failure: a refusal keeps the HTTP status it came with, 200 or 403, and
    // the server's message.
    if (c.failure)
      EXPECT_EQ(*rating, Result<Done>(*c.failure));
    else
      EXPECT_TRUE(*rating);
  }
}

}  // namespace
}  // namespace qinghe::services
