/*
 * Unit tests for the server's helpers that work on plain values: page tokens, text folding,
 * distances and positions, query decoding, CSV and the store import. Most compare results with
 * fixed expectations, and several also go through a pair of functions and back, such as encode and
 * decode. None of them starts a server or opens a database.
 */
#include <gtest/gtest.h>

#include "server/csv.h"
#include "server/geo.h"
#include "server/http_message.h"
#include "server/page_token.h"
#include "server/store_csv.h"
#include "server/text_fold.h"

namespace qinghe::server {
namespace {

TEST(PageToken, RoundTripsEndsInPaddingAndRejectsTamperingOrOtherSecrets) {
  PageTokenSigner signer("secret-one");
  // The keys take 1, 2, 5 and 6 bytes, so the JSON needs different amounts of padding. A token
  // ends in "==" when its byte count is 3n + 1; with 1 version byte and 16 HMAC bytes, the padded
  // JSON must therefore be 3n + 2 bytes long.
  for (const std::string& key :
       {std::string("k"), std::string("k1"), std::string("key12"), std::string("測試")}) {
    PageCursor c;
    c.list = "nearby";
    c.filter = "abc";
    c.sort = 1;
    c.lat = 22.5;
    c.lon = 120.25;
    c.distance = 1234;
    c.key = key;
    const std::string token = signer.encode(c);
    EXPECT_EQ(token.substr(token.size() - 2), "==");
    auto back = signer.decode(token);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key, key);
    EXPECT_EQ(back->distance, 1234);
    EXPECT_DOUBLE_EQ(back->lon, 120.25);
    EXPECT_FALSE(PageTokenSigner("secret-two").decode(token));
    // Changes one character at a time, at every seventh position before the "==". A 'Q' becomes
    // 'R', so the text differs in each round.
    for (std::size_t i = 0; i + 2 < token.size(); i += 7) {
      std::string t = token;
      t[i] = t[i] == 'Q' ? 'R' : 'Q';
      EXPECT_FALSE(signer.decode(t)) << i;
    }
  }
}

TEST(PageToken, TheWireFormatStaysTheSame) {
  // Standard base64 of version 1, the cursor's JSON padded with spaces and the first 16 bytes of
  // HMAC-SHA-256 under "secret-one"; a token from earlier builds must still decode.
  const std::string token =
      "AXsiYSI6MjIuNSwiYyI6MCwiZCI6MTIzNCwiZiI6ImFiYyIsImsiOiJrMSIsImwiOiJuZWFyYnkiLCJuIjoiIiwibyI6"
      "MTIwLjI1LCJzIjoxLCJ0IjowfSAgP4oVk7/SsTZ26g75IL5riQ==";
  PageCursor c;
  c.list = "nearby";
  c.filter = "abc";
  c.sort = 1;
  c.lat = 22.5;
  c.lon = 120.25;
  c.distance = 1234;
  c.key = "k1";
  PageTokenSigner signer("secret-one");
  // Both directions are pinned: changing encode and decode together would still pass a round trip
  // but break tokens already handed out.
  EXPECT_EQ(signer.encode(c), token);
  auto back = signer.decode(token);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key, "k1");
  EXPECT_EQ(back->list, "nearby");
  EXPECT_EQ(filterDigest("nearby|abc"), "3ee2b924d2ed0d21");
}

TEST(TextFold, FoldsVariantsWidthAndCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"臺北", "台北"},
               {"ＡＢＣ１２３", "abc123"},
               {"Vegan", "vegan"},
               {"素食　館", "素食 館"},
               {"麪", "麵"},
               {"台灣", "台灣"},
               {"", ""},
               {"\xff"
                "a",
                "\xff"
                "a"}};
  // 台灣 is already folded and must stay as it is, and the lone 0xFF byte must survive beside the
  // letter.
  for (const auto& c : cases)
    EXPECT_EQ(foldForSearch(c.in), c.out) << c.in;
}

TEST(Geo, DistancesAndPositions) {
  EXPECT_EQ(distanceMetres(22.666634, 120.304028, 22.666634, 120.304028), 0);
  // One degree of latitude on a sphere of radius 6371 km: 6371000 × π / 180 ≈ 111195 m.
  EXPECT_NEAR(distanceMetres(22.0, 120.0, 23.0, 120.0), 111195, 2);
  auto p = parsePosition("22.67+120.3");
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->lat, 22.67);
  EXPECT_TRUE(parsePosition("-22.5+-120.25"));
  // In turn: empty, no longitude, not numbers, latitude above 90, longitude above 180, and text
  // left over after the longitude.
  for (const char* bad : {"", "22.6", "abc+def", "91+120", "22+181", "22.6+120.3x"}) {
    EXPECT_FALSE(parsePosition(bad)) << bad;
  }
  EXPECT_EQ(formatPosition(22.666634, 120.304028), "22.666634+120.304028");
}

TEST(Query, PercentDecodingKeepsPlusAndRedactsValuesForTheLog) {
  auto r = makeRequest("GET", "/v1/a%20b?User=x%2By&pageToken=ab%2B%2F%3D&flag");
  EXPECT_EQ(r.path, "/v1/a b");
  EXPECT_EQ(r.queryValue("User"), "x+y");
  EXPECT_EQ(r.queryValue("pageToken"), "ab+/=");
  EXPECT_EQ(r.queryValue("flag"), "");
  EXPECT_EQ(redactedTarget("/v1/x?User=secret&pageToken=t"), "/v1/x?User&pageToken");
  // Escapes with non-hex digits or cut short at the end stay as written.
  EXPECT_EQ(percentDecode("%zz%4"), "%zz%4");
}

TEST(Csv, QuotedFieldsLineNumbersAndErrors) {
  auto p = parseCsv("a,b\n\"x,1\",\"he said \"\"hi\"\"\"\n\"multi\nline\",z\r\nlast,row");
  ASSERT_FALSE(p.error);
  ASSERT_EQ(p.records.size(), 4u);
  EXPECT_EQ(p.records[1].fields[1], "he said \"hi\"");
  EXPECT_EQ(p.records[2].fields[0], "multi\nline");
  EXPECT_EQ(p.records[3].line, 5);
  EXPECT_TRUE(parseCsv("a,\"open\n").error);
  EXPECT_EQ(parseCsv(csvLine({"x,y", "q\"", "plain"})).records[0].fields,
            (std::vector<std::string>{"x,y", "q\"", "plain"}));
}

TEST(StoreCsv, BadRowsAreReportedWithTheirLineNumbers) {
  std::string header =
      "key,name,types,phone,address,county,town,lat,lon,opening_hours,rest_days,url,directions,"
      "cards,state,videos\n";
  std::string text = header + "a1,好店,全素|中式,07,addr,高雄市,左營區,22.6,120.3,,,,,是,,v1|v2\n" +
                     ",,全素,,,高雄市,,22.6,120.3,,,,,否,,\n" +
                     "a3,店,,,,高雄市,,999,120.3,,,,,maybe,gone,\n";
  auto read = readStoreCsv(text, 0);
  ASSERT_EQ(read.errors.size(), 2u);
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(read.errors[0].rfind("line 3: name is empty", 0), 0u) << read.errors[0];
  EXPECT_EQ(read.errors[1].rfind("line 4:", 0), 0u);
  // One error carries all the faults of its row, which is why three bad columns still leave two
  // errors in total.
  EXPECT_NE(read.errors[1].find("lat"), std::string::npos);
  EXPECT_NE(read.errors[1].find("cards"), std::string::npos);
  EXPECT_NE(read.errors[1].find("state"), std::string::npos);
  ASSERT_EQ(read.stores.size(), 1u);
  EXPECT_EQ(read.stores[0].types, (std::vector<std::string>{"全素", "中式"}));
  EXPECT_TRUE(read.stores[0].cardsAccepted);
  EXPECT_EQ(readStoreCsv("name,key\n", 0).errors.size(), 1u);
}

}  // namespace
}  // namespace qinghe::server
