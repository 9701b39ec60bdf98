/*
 * Pins down the exact requests the client sends: method, address, JSON body, timeout and headers.
 * One table holds a row per call, and a single test runs each row on a fixture of its own and
 * compares the one request recorded there. Separate tests cover picture downloads, the encoding of
 * the device id, the query built from the app's state, and two clients with different
 * configurations. The checks look at requests as they are recorded, so no answers are scripted and
 * callbacks do nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "services/endpoints.h"
#include "services/geocoding.h"
#include "services_fixture.h"

namespace qinghe::services {
namespace {

using engine::HttpMethod;
using testing::ApiFixture;

// Expected of the backend's GET requests, picture downloads included.
constexpr engine::TimeMs kGetTimeout = 20'000;
// Expected of the POST rows and of both geocoding rows, although those two are GET.
constexpr engine::TimeMs kClientDefault = 0;
// A token with every character that must be encoded in a query.
constexpr const char* kToken = "a+b/c=";
// "+" becomes %2B, "/" becomes %2F and "=" becomes %3D; a bare "+" could be read as a space in a
// query.
constexpr const char* kTokenEncoded = "a%2Bb%2Fc%3D";
const std::string kPre = "http://backend:8818/v1/";

// One call and the request it must produce; a new endpoint is covered by adding a row.
struct Row {
  const char* name;
  // Takes the fixture as an argument because the test makes a new one for each row, so the row
  // can't hold it.
  std::function<void(ApiFixture&)> call;
  HttpMethod method;
  std::string url;
  // Expected JSON body; "" for none.
  std::string body;
  engine::TimeMs timeoutMs;
};

GeocoderSettings geocoder() {
  return GeocoderSettings{"http://geo", ""};
}

// An absent `sort` differs from any chosen one: the body then has no "sort" key at all, not an
// empty one.
NearbyQuery nearby(std::optional<Sort> sort, std::vector<std::string> types = {}) {
  return NearbyQuery{"高雄市", 22.666634, 120.304028, std::move(types), sort};
}

// Has all the fields the "add store" row expects in its body. Some are sent in another form:
// county, town and street are joined into "address", the town is sent again as "area", and the two
// No values become "false" and "否".
NewStore newStore() {
  NewStore s;
  s.name = "素食餐廳";
  s.county = "高雄市";
  s.town = "左營區";
  s.street = "中正路400號";
  s.phone = "07-7654321";
  s.holiday = "週一";
  s.banking_hours = "9:30-21:00";
  s.url = "http://";
  s.owner = Owner::No;
  s.types = {"中式", "火鍋"};
  s.iscard = CardsTaken::No;
  s.directions = "捷運站旁";
  // Trailing zeros don't reach the request: 22.6800000 and 120.30 are sent as "22.68+120.3".
  s.latitude = 22.6800000;
  s.longitude = 120.30;
  return s;
}

// The generic parameter lets one callback serve calls with different result types.
auto ignore() {
  return [](auto) {};
}

// The table is built once, on the first call, and shared by reference afterwards. Names say what
// is special about a row, as they are what a failure shows.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"version", [](ApiFixture& f) { f.api.versionCode({}, ignore()); }, HttpMethod::Get,
       kPre + "version", "", kGetTimeout},
      {"login", [](ApiFixture& f) { f.api.login({}, ignore()); }, HttpMethod::Post,
       kPre + "user/loginuser", R"({"device":"dev1"})", kClientDefault},
      {"type list", [](ApiFixture& f) { f.api.typeList({}, ignore()); }, HttpMethod::Get,
       kPre + "meal/test/typename?User=dev1", "", kGetTimeout},
      {"areas", [](ApiFixture& f) { f.api.areas({}, ignore()); }, HttpMethod::Get,
       kPre + "meal/test/city?User=dev1", "", kGetTimeout},
      {"counts", [](ApiFixture& f) { f.api.counts({}, ignore()); }, HttpMethod::Get,
       kPre + "meal/test/syssum?User=dev1", "", kGetTimeout},
      {"nearby, first page after a sort choice",
       [](ApiFixture& f) { f.api.nearbyStores(nearby(Sort::Rating), {}, "", ignore()); },
       HttpMethod::Post, kPre + "meal/test/countyallDistance?User=dev1",
       R"({"name":"高雄市","lat2":"22.666634","lon2":"120.304028","typename":"","sort":"2"})",
       kClientDefault},
      {"nearby, first page without a sort choice",
       [](ApiFixture& f) { f.api.nearbyStores(nearby(std::nullopt), {}, "", ignore()); },
       HttpMethod::Post, kPre + "meal/test/countyallDistance?User=dev1",
       R"({"name":"高雄市","lat2":"22.666634","lon2":"120.304028","typename":""})", kClientDefault},
      {"nearby, later page drops the sort",
       [](ApiFixture& f) {
         // The query still asks for Distance, but with a page token the expected body has no
         // "sort". The two types are joined by a comma into one text.
         f.api.nearbyStores(nearby(Sort::Distance, {"中式", "素食"}), {}, kToken, ignore());
       },
       HttpMethod::Post, kPre + "meal/test/countyallDistance?User=dev1&pageToken=" + kTokenEncoded,
       R"({"name":"高雄市","lat2":"22.666634","lon2":"120.304028","typename":"中式,素食"})",
       kClientDefault},
      {"area, whole county",
       [](ApiFixture& f) {
         // No town gives the county alone as "name" and kind "1".
         f.api.areaStores(AreaQuery{"高雄市", {}, {}}, {}, "", ignore());
       },
       HttpMethod::Post, kPre + "meal/test/countyall/?User=dev1",
       R"({"name":"高雄市","kind":"1","type":""})", kClientDefault},
      {"area, one town, later page puts the token first",
       [](ApiFixture& f) {
         // A town turns kind into "2" and "name" into county and town joined by a comma. Here
         // pageToken comes before User, unlike in the other paged addresses.
         f.api.areaStores(AreaQuery{"高雄市", "左營區", {"火鍋"}}, {}, kToken, ignore());
       },
       HttpMethod::Post, kPre + "meal/test/countyall/?pageToken=" + kTokenEncoded + "&User=dev1",
       R"({"name":"高雄市,左營區","kind":"2","type":"火鍋"})", kClientDefault},
      {"search",
       [](ApiFixture& f) {
         // Coordinates are sent as text, not as JSON numbers, in the shortest form: 121.565
         // becomes "121.565".
         f.api.searchStores(SearchQuery{"素", 25.033, 121.565}, {}, "", ignore());
       },
       HttpMethod::Post, kPre + "meal/test/storesall/?User=dev1",
       R"({"name":"素","lat2":"25.033","lon2":"121.565"})", kClientDefault},
      {"search, later page",
       [](ApiFixture& f) {
         // A whole number has no decimal point, so 25 becomes "25", and a sign is kept, as in
         // "-0.5".
         f.api.searchStores(SearchQuery{"素", 25, -0.5}, {}, kToken, ignore());
       },
       HttpMethod::Post, kPre + "meal/test/storesall/?User=dev1&pageToken=" + kTokenEncoded,
       R"({"name":"素","lat2":"25","lon2":"-0.5"})", kClientDefault},
      {"favourites", [](ApiFixture& f) { f.api.favouriteStores({}, "", ignore()); },
       HttpMethod::Get, kPre + "favorites/test/favorites/meal?User=dev1", "", kGetTimeout},
      {"favourites, later page", [](ApiFixture& f) { f.api.favouriteStores({}, kToken, ignore()); },
       HttpMethod::Get, kPre + "favorites/test/favorites/meal?User=dev1&pageToken=" + kTokenEncoded,
       "", kGetTimeout},
      {"user-added stores", [](ApiFixture& f) { f.api.userAddedStores({}, "", ignore()); },
       HttpMethod::Get, kPre + "meal/test/addmealdata?User=dev1", "", kGetTimeout},
      {"user-added stores, later page",
       [](ApiFixture& f) { f.api.userAddedStores({}, kToken, ignore()); }, HttpMethod::Get,
       kPre + "meal/test/addmealdata?User=dev1&pageToken=" + kTokenEncoded, "", kGetTimeout},
      {"store detail", [](ApiFixture& f) { f.api.storeDetail("K123", {}, ignore()); },
       HttpMethod::Get, kPre + "meal/test/InsidePages/K123?User=dev1", "", kGetTimeout},
      {"store detail, a key cannot reach into the query",
       [](ApiFixture& f) { f.api.storeDetail("K?User=x&a", {}, ignore()); }, HttpMethod::Get,
       kPre + "meal/test/InsidePages/K%3FUser%3Dx%26a?User=dev1", "", kGetTimeout},
      {"add favourite",
       [](ApiFixture& f) { f.api.changeFavourite(FavouriteChange::Add, "K123", {}, ignore()); },
       HttpMethod::Post, kPre + "favorites/test/favorites?User=dev1",
       R"({"type":"meal","to":"K123"})", kClientDefault},
      {"remove favourite: same body, other address",
       [](ApiFixture& f) { f.api.changeFavourite(FavouriteChange::Remove, "K123", {}, ignore()); },
       HttpMethod::Post, kPre + "favorites/test/favoritesdelete?User=dev1",
       R"({"type":"meal","to":"K123"})", kClientDefault},
      {"rating: star is a number", [](ApiFixture& f) { f.api.rate("K123", 4, {}, ignore()); },
       HttpMethod::Post, kPre + "score/test/score?User=dev1", R"({"to":"K123","star":4})",
       kClientDefault},
      {"report closed: empty remark, types a number",
       [](ApiFixture& f) { f.api.report("K123", ReportKind::Closed, "", {}, ignore()); },
       HttpMethod::Post, kPre + "closed/test/closed?User=dev1",
       R"({"to":"K123","types":2,"remark":""})", kClientDefault},
      {"report wrong phone or address",
       [](ApiFixture& f) {
         // This kind is sent as 1 and Closed as 2; the remark goes out unchanged, comma included.
         f.api.report("K123", ReportKind::WrongPhoneOrAddress, "07-1234567,高雄市左營區", {},
                      ignore());
       },
       HttpMethod::Post, kPre + "closed/test/closed?User=dev1",
       R"({"to":"K123","types":1,"remark":"07-1234567,高雄市左營區"})", kClientDefault},
      {"add store: q equals ll", [](ApiFixture& f) { f.api.addStore(newStore(), {}, ignore()); },
       HttpMethod::Post, kPre + "meal/test/addmeal?User=dev1",
       R"({"name":"素食餐廳","address":"高雄市左營區中正路400號","phone":"07-7654321",
           "holiday":"週一","banking_hours":"9:30-21:00","url":"http://","owner":"false",
           "type":"中式,火鍋","iscard":"否","area":"左營區","county":"高雄市",
           "directions":"捷運站旁","q":"22.68+120.3","ll":"22.68+120.3"})",
       kClientDefault},
      {"transfer code", [](ApiFixture& f) { f.api.newTransferCode({}, ignore()); },
       HttpMethod::Post, kPre + "user/transfer/new?User=dev1", R"({"device":"dev1"})",
       kClientDefault},
      {"transfer use: the code as typed",
       [](ApiFixture& f) { f.api.useTransferCode("ABCD 2345", {}, ignore()); }, HttpMethod::Post,
       kPre + "user/transfer/use?User=dev1", R"({"device":"dev1","code":"ABCD 2345"})",
       kClientDefault},
      {"activities", [](ApiFixture& f) { f.api.activities({}, "", ignore()); }, HttpMethod::Get,
       kPre + "activity/test?User=dev1", "", kGetTimeout},
      {"activities, later page after the constant's User",
       [](ApiFixture& f) { f.api.activities({}, kToken, ignore()); }, HttpMethod::Get,
       kPre + "activity/test?User=dev1&pageToken=" + kTokenEncoded, "", kGetTimeout},
      {"video search", [](ApiFixture& f) { f.api.searchVideos("料理", {}, "", ignore()); },
       HttpMethod::Post, kPre + "video/test/SearchVideo/?User=dev1", R"({"name":"料理"})",
       kClientDefault},
      {"video search, later page",
       [](ApiFixture& f) { f.api.searchVideos("料理", {}, kToken, ignore()); }, HttpMethod::Post,
       kPre + "video/test/SearchVideo/?User=dev1&pageToken=" + kTokenEncoded, R"({"name":"料理"})",
       kClientDefault},
      {"reverse geocoding",
       [](ApiFixture& f) {
         // Builds the request and issues it directly, with no callback, since only the recorded
         // request matters. The comma in latlng stays unencoded, and sensor is true here but false
         // in forward geocoding.
         f.http.request(reverseGeocodeRequest(geocoder(), 22.666634, 120.304028), nullptr);
       },
       HttpMethod::Get,
       "http://geo/maps/api/geocode/json?latlng=22.666634,120.304028&language=zh_TW&sensor=true",
       "", kClientDefault},
      {"forward geocoding",
       [](ApiFixture& f) { geocodeAddress(f.http, geocoder(), "高雄市 1號", {}, nullptr); },
       HttpMethod::Get,
       "http://geo/maps/api/geocode/json?address=%E9%AB%98%E9%9B%84%E5%B8%82%201%E8%99%9F"
       "&language=zh_TW&sensor=false",
       "", kClientDefault},
  };
  return table;
}

// Runs each row on a fresh fixture, so the recorded list holds that row's request alone and no
// state passes from one row to the next.
TEST(Endpoints, EveryRequestFromOneTable) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    ApiFixture f;
    row.call(f);
    // front() needs an element, so a row that sends nothing ends the test here; a second request
    // is an error too.
    ASSERT_EQ(f.http.requests().size(), 1u);
    const engine::RecordedRequest& r = f.http.requests().front();
    EXPECT_EQ(r.method, row.method);
    EXPECT_EQ(r.url, row.url);
    EXPECT_EQ(r.timeoutMs, row.timeoutMs);
    if (row.method == HttpMethod::Post) {
      EXPECT_EQ(engine::headerValue(r.headers, "content-type"), "application/json");
      // Parsing without exceptions gives a discarded value for bad JSON, which the next check
      // reports with the body. Comparing parsed values also makes the line breaks in the table's
      // longer bodies irrelevant.
      const auto sent = json::Json::parse(r.body, nullptr, false);
      ASSERT_FALSE(sent.is_discarded()) << r.body;
      // JSON equality compares kinds too: "4" is not 4, "22.68" is not 22.68.
      EXPECT_EQ(sent, json::Json::parse(row.body)) << r.body;
    } else {
      // A GET carries neither a body nor headers, not even a content type.
      EXPECT_TRUE(r.body.empty());
      EXPECT_TRUE(r.headers.empty());
    }
    // Only the version, login and geocoder addresses may lack the device id. The check works both
    // ways: a backend address without "User=" fails, and so does one of these with it. The key
    // "K?User=x&a" can't satisfy it by itself, as its "=" is encoded.
    const bool anonymous = row.url == kPre + "version" || row.url == kPre + "user/loginuser" ||
                           row.url.starts_with("http://geo/");
    EXPECT_EQ(r.url.find("User=") == std::string::npos, anonymous);
  }
}

// Checks that a picture's name is encoded in the address but kept as it is in the file name, with
// "v" in front: "poster 1.jpg" is asked for as poster%201.jpg and saved as "vposter 1.jpg".
TEST(Endpoints, ImageDownloadsGoToTheTemporaryDirectory) {
  ApiFixture f;
  f.api.activityImage("poster 1.jpg", {}, ignore());
  f.api.videoThumbnail("abc_DEF-12", {}, ignore());
  ASSERT_EQ(f.http.requests().size(), 2u);
  const auto& image = f.http.requests()[0];
  // A download names its target directory and file in the request itself.
  EXPECT_TRUE(image.isDownload);
  EXPECT_EQ(image.url, kPre + "image/test/poster%201.jpg?User=dev1");
  EXPECT_EQ(image.fileName, "vposter 1.jpg");
  EXPECT_EQ(image.directory, f.temp.path());
  EXPECT_EQ(image.timeoutMs, kGetTimeout);
  EXPECT_EQ(image.progress, engine::ProgressReports::On);
  // Thumbnails come from another host, so their address has no User.
  const auto& thumb = f.http.requests()[1];
  EXPECT_EQ(thumb.url, "http://thumbs/vi/abc_DEF-12/mqdefault.jpg");
  EXPECT_EQ(thumb.fileName, "vabc_DEF-12");
  EXPECT_EQ(thumb.timeoutMs, kGetTimeout);
}

// The constants carry the device id encoded; the ids the client appends agree with them.
TEST(Endpoints, DeviceIdIsEncodedTheSameEverywhere) {
  // This id has two characters that would split a query: "&" must become %26 and "=" must become
  // %3D.
  ApiFixture f("a&b=c");
  f.api.typeList({}, ignore());
  f.api.nearbyStores(nearby(std::nullopt), {}, "", ignore());
  // The one call here with a token; it still ends in User because this address puts pageToken
  // first.
  f.api.areaStores(AreaQuery{"高雄市", {}, {}}, {}, kToken, ignore());
  f.api.storeDetail("K", {}, ignore());
  f.api.login({}, ignore());
  const auto& log = f.http.requests();
  ASSERT_EQ(log.size(), 5u);
  // Covers the first four requests only; the fifth is the login, whose address has no User.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(log[i].url.ends_with("User=a%26b%3Dc")) << log[i].url;
  }
  // The login body carries the id as it is.
  EXPECT_EQ(json::Json::parse(log[4].body)["device"], "a&b=c");
}

// Follows the path from the app's state to the sent body: the state becomes a query, and the query
// with the configuration becomes a request.
TEST(Endpoints, NearbyQueryFromTheAppState) {
  auto myapp = testing::filledMyapp();
  myapp.selectType = {"中式", "西式"};
  const auto q = app::nearbyQueryOf(myapp, Sort::Distance);
  EXPECT_EQ(q.name, "高雄市");
  EXPECT_EQ(q.latitude, 22.666634);
  EXPECT_EQ(q.types, (std::vector<std::string>{"中式", "西式"}));
  // No page token is passed, so this is a first page and the sort is kept: Distance is sent as the
  // text "1".
  const auto body = json::Json::parse(nearbyStoresRequest(app::serviceConfigOf(myapp), q).body);
  EXPECT_EQ(body["typename"], "中式,西式");
  EXPECT_EQ(body["sort"], "1");
}

}  // namespace
}  // namespace qinghe::services

namespace qinghe::services {
namespace {

// Each client builds from the configuration it holds; nothing is shared between them.
TEST(Endpoints, TwoConfigurationsSideBySide) {
  // Both clients use this fixture's http, so their requests land in one list in the order of the
  // calls: even places belong to the first client, odd ones to the second.
  ApiFixture f;
  app::MyappSettings other = testing::testSettings();
  // There is no slash at the end, yet the expected addresses have exactly one between "api" and
  // "meal".
  other.preUrl = "http://other:9000/api";
  app::Myapp otherState;
  // The space in the id shows both forms: %20 in an address, a plain space in the login body.
  app::fillMyapp(otherState, other, "dev 2");
  BackendApi second{f.http, f.loop, f.temp, app::serviceConfigOf(otherState)};

  f.api.storeDetail("K1", {}, ignore());
  second.storeDetail("K1", {}, ignore());
  f.api.login({}, ignore());
  second.login({}, ignore());
  // A reference to the live list, so it also shows the request made further down.
  const auto& log = f.http.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].url, kPre + "meal/test/InsidePages/K1?User=dev1");
  EXPECT_EQ(log[1].url, "http://other:9000/api/meal/test/InsidePages/K1?User=dev%202");
  EXPECT_EQ(json::Json::parse(log[2].body)["device"], "dev1");
  EXPECT_EQ(json::Json::parse(log[3].body)["device"], "dev 2");

  // A new configuration applies to the calls made after it.
  second.setConfig(f.config);
  // The same client now sends the first one's address and device id, where its earlier request for
  // K1 went to the other host.
  second.storeDetail("K2", {}, ignore());
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4].url, kPre + "meal/test/InsidePages/K2?User=dev1");
}

}  // namespace
}  // namespace qinghe::services
