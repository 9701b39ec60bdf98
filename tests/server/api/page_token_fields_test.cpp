/*
 * Checks how page tokens carry a cursor, from its JSON text to the signed base64 form and back.
 * signedToken builds tokens by hand with the signer's own secret, so decode gets past the MAC and
 * the outcome depends on the JSON alone; cursorWith supplies such JSON with one field replaced. In
 * the other direction, cursorJsonOf unwraps what encode made, to compare it byte for byte with
 * nlohmann's dump. The layout is a version byte, the JSON, padding spaces and a 16-byte MAC.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "server/api/page_token.h"
#include "server/crypto/crypto.h"

namespace qinghe::server {
namespace {

const std::string kSecret = "secret-one";

// A token of `cursorJson` signed with kSecret, as the server's own tokens are made.
std::string signedToken(const std::string& cursorJson) {
  std::string payload = "\x01" + cursorJson;
  // Pads until payload and MAC together leave a remainder of 1 when divided by 3. A payload of 100
  // bytes gets two spaces: 116 leaves 2, 117 leaves 0, 118 leaves 1. Spaces after the object do
  // not change the JSON.
  while ((payload.size() + 16) % 3 != 1)
    payload.push_back(' ');
  // The MAC covers the version byte and the padding too, and only its first 16 of 32 bytes go into
  // the token.
  const auto mac = hmacSha256(kSecret, payload);
  return base64Encode(payload + std::string(reinterpret_cast<const char*>(mac.data()), 16));
}

// Returns a complete cursor in which the named field has `value` as raw JSON text, so a string
// must bring its own quotes. A name that is not in the table changes nothing.
std::string cursorWith(const std::string& field, const std::string& value) {
  std::string fields[][2] = {{"l", "\"nearby\""}, {"f", "\"abc\""}, {"s", "1"},    {"a", "22.5"},
                             {"o", "120.25"},     {"c", "0"},       {"d", "1234"}, {"t", "0"},
                             {"n", "\"\""},       {"k", "\"k1\""}};
  std::string json = "{";
  for (auto& [key, text] : fields) {
    if (json.size() > 1) json += ",";
    json += "\"" + key + "\":" + (key == field ? value : text);
  }
  return json + "}";
}

TEST(PageTokenFields, ASignedCursorWithWholeNumbersInRangeDecodes) {
  const auto cursor = PageTokenSigner(kSecret).decode(signedToken(cursorWith("d", "1234")));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->distance, 1234);
  EXPECT_EQ(cursor->sort, 1);
}

// Found by fuzzing: a fraction or a number out of range in a signed cursor was converted to an
// integer type that cannot hold it.
TEST(PageTokenFields, NumbersThatAreNoWholeNumberOfTheirTypeMakeTheTokenMalformed) {
  // Some of these would look harmless after a careless conversion: 4294967297 is 2^32 + 1 and
  // wraps to 1 in 32 bits, and 18446744073709551615 wraps to -1 in signed 64 bits. 1.0 is refused
  // as well, because its spelling makes it a floating-point number.
  const struct {
    const char* field;
    const char* value;
  } cases[] = {
      {"d", "3333333333333333333333331234"},
      {"d", "1e300"},
      {"c", "2.5"},
      {"t", "18446744073709551615"},
      {"s", "4294967297"},
      {"s", "-2147483649"},
      {"s", "1.0"},
      {"s", "\"1\""},
      {"d", "null"},
  };
  const PageTokenSigner signer(kSecret);
  for (const auto& c : cases) {
    EXPECT_FALSE(signer.decode(signedToken(cursorWith(c.field, c.value))))
        << c.field << " = " << c.value;
  }
}

// The cursor's JSON inside a token: after the version byte, before the padding and the MAC.
std::string cursorJsonOf(const std::string& token) {
  const auto raw = base64Decode(token);
  // 17 is the version byte plus the 16 bytes of the MAC. Of 118 raw bytes, the 101 from index 1 on
  // are JSON and padding.
  std::string json = raw->substr(1, raw->size() - 17);
  // The JSON ends in a brace, so this strips the padding and stops there.
  while (json.back() == ' ')
    json.pop_back();
  return json;
}

PageCursor cursorOf(std::string name, std::string key, double lat, double lon) {
  PageCursor c;
  c.list = "nearby";
  c.filter = "3ee2b924d2ed0d21";
  c.sort = 2;
  c.lat = lat;
  c.lon = lon;
  c.score = 45;
  c.distance = 1234567;
  c.number = -1700000000;
  c.name = std::move(name);
  c.key = std::move(key);
  return c;
}

// Tokens hold the cursor as nlohmann's dump of its object writes it, whatever the texts and
// numbers, and read back as the same cursor.
TEST(PageTokenFields, TheCursorIsWrittenAsTheJsonDumpOfItsObjectAndReadBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PageCursor cases[] = {
      cursorOf("蓮心素食館", "k0001", 25.0418, 121.5437),
      cursorOf("", "", 0, -0.0),
      cursorOf("quote \" and \\ backslash", "tab\tnew\nline", -33.8688, 151.2093),
      cursorOf("control \x01 and del \x7f", "k", 1e-7, 1e21),
      cursorOf("bad UTF-8 \xff\xfe", "k", 22.5, 120.25),
      cursorOf("overlong \xc0\xaf and surrogate \xed\xa0\x80", "k", 0.1 + 0.2, 1.0 / 3),
      cursorOf("emoji 🌱", "k", 5e-324, std::numeric_limits<double>::max()),
      cursorOf("not a number", "k", nan, 90),
  };
  const PageTokenSigner signer(kSecret);
  for (const auto& c : cases) {
    // The order written here does not matter: nlohmann's object sorts its keys, so the dump starts
    // with "a" and ends with "t".
    const nlohmann::json j = {{"l", c.list}, {"f", c.filter}, {"s", c.sort},     {"a", c.lat},
                              {"o", c.lon},  {"c", c.score},  {"d", c.distance}, {"t", c.number},
                              {"n", c.name}, {"k", c.key}};
    const std::string token = signer.encode(c);
    // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw
    // on the names with broken bytes.
    const std::string dumped = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(cursorJsonOf(token), dumped) << c.name;
    const auto back = signer.decode(token);
    if (std::isnan(c.lat)) {
      EXPECT_FALSE(back) << c.name;  // null is no number
      continue;
    }
    ASSERT_TRUE(back) << c.name;
    const auto again = nlohmann::json::parse(dumped);
    // Compared with the parsed dump and not with c.name, since invalid bytes come back as
    // replacement characters.
    EXPECT_EQ(back->name, again["n"].get<std::string>());
    EXPECT_EQ(back->key, again["k"].get<std::string>());
    EXPECT_EQ(back->lat, c.lat) << c.name;
    EXPECT_EQ(back->lon, c.lon) << c.name;
    // -0.0 equals 0.0, so the comparison above cannot see a lost sign; this one can.
    EXPECT_EQ(std::signbit(back->lon), std::signbit(again["o"].get<double>())) << c.name;
    EXPECT_EQ(back->list, c.list);
    EXPECT_EQ(back->filter, c.filter);
    EXPECT_EQ(back->sort, c.sort);
    EXPECT_EQ(back->score, c.score);
    EXPECT_EQ(back->distance, c.distance);
    EXPECT_EQ(back->number, c.number);
  }
}

// A signed cursor laid out in another way than the server writes it reads as the JSON reader
// reads it: the fields in any order, white space, escapes, numbers in any JSON spelling.
TEST(PageTokenFields, ACursorInAnyJsonLayoutReadsAsTheJsonReaderReadsIt) {
  const struct {
    const char* json;
    double lat;
    std::int64_t distance;
    const char* name;
  } cases[] = {
      {R"({"a":22.5,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":120.25,"s":1,"t":0})",
       22.5, 1234, ""},
      {R"({"k":"k1","l":"nearby","f":"abc","s":1,"a":22.5,"o":120.25,"c":0,"d":1234,"t":0,"n":""})",
       22.5, 1234, ""},
      {R"( { "a" : 22.5 , "c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":120.25,"s":1,"t":0}
)",
       22.5, 1234, ""},
      {R"({"a":2.25E1,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"\u84ee","o":120.25,"s":1,"t":0})",
       22.5, 1234, "蓮"},
      {R"({"a":-0,"c":0,"d":-0,"f":"abc","k":"k1","l":"nearby","n":"","o":120.25,"s":1,"t":0})", 0,
       0, ""},
      {R"({"a":12345678901234567,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":120.25,"s":1,"t":0})",
       12345678901234567.0, 1234, ""},
      {R"({"a":22.5,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":120.25,"s":1,"t":0,"x":[1]})",
       22.5, 1234, ""},
  };
  const PageTokenSigner signer(kSecret);
  for (const auto& c : cases) {
    const auto cursor = signer.decode(signedToken(c.json));
    ASSERT_TRUE(cursor) << c.json;
    // 12345678901234567 is above 2^53, so the integer in the JSON must round to the same double as
    // the literal in the table.
    EXPECT_EQ(cursor->lat, c.lat) << c.json;
    // A bare -0 is read as the integer 0, which has no sign to keep, unlike the -0.0 of the test
    // above.
    EXPECT_FALSE(std::signbit(cursor->lat)) << c.json;
    EXPECT_EQ(cursor->distance, c.distance) << c.json;
    EXPECT_EQ(cursor->name, c.name) << c.json;
    EXPECT_EQ(cursor->key, "k1") << c.json;
    EXPECT_DOUBLE_EQ(cursor->lon, 120.25) << c.json;
  }
  // In order: a missing field, a byte that is not UTF-8, a number beyond a double, a leading zero,
  // a boolean for a number, and text after the object. Each is correctly signed, so only the
  // reading of the JSON can refuse it.
  for (const char* bad : {
           R"({"a":22.5,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":120.25,"s":1})",
           "{\"a\":22.5,\"c\":0,\"d\":1234,\"f\":\"abc\",\"k\":\"k1\",\"l\":\"nearby\",\"n\":"
           "\"\xff\",\"o\":1,\"s\":1,\"t\":0}",
           R"({"a":1e400,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":1,"s":1,"t":0})",
           R"({"a":01,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":1,"s":1,"t":0})",
           R"({"a":true,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":1,"s":1,"t":0})",
           R"({"a":1,"c":0,"d":1234,"f":"abc","k":"k1","l":"nearby","n":"","o":1,"s":1,"t":0}x)",
       }) {
    EXPECT_FALSE(signer.decode(signedToken(bad))) << bad;
  }
}

}  // namespace
}  // namespace qinghe::server
