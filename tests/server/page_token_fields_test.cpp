#include <gtest/gtest.h>

#include <string>

#include "server/crypto.h"
#include "server/page_token.h"

namespace qinghe::server {
namespace {

const std::string kSecret = "secret-one";

// A token of `cursorJson` signed with kSecret, as the server's own tokens are made.
std::string signedToken(const std::string& cursorJson) {
  // The version byte goes in before the MAC is taken, so the signature covers it too.
  std::string payload = "\x01" + cursorJson;
  // Spaces are added until payload and MAC together leave remainder 1 when divided by 3. With 100
  // bytes of JSON the payload is 101, and 101 + 16 = 117 leaves 0, so one space makes it 118. The
  // base64 text then ends in "==". JSON allows white space after the object, so the reader can
  // take the padding as it is.
  while ((payload.size() + 16) % 3 != 1)
    payload.push_back(' ');
  const auto mac = hmacSha256(kSecret, payload);
  // Just the first 16 of the 32 bytes of HMAC-SHA256 go into the token.
  return base64Encode(payload + std::string(reinterpret_cast<const char*>(mac.data()), 16));
}

// Writes a complete, valid cursor in which `field` has the raw JSON text `value`. The value is
// pasted unquoted, so a string must bring its own quotes, and null or 1e300 can be tried as well.
std::string cursorWith(const std::string& field, const std::string& value) {
  std::string fields[][2] = {{"l", "\"nearby\""}, {"f", "\"abc\""}, {"s", "1"},    {"a", "22.5"},
                             {"o", "120.25"},     {"c", "0"},       {"d", "1234"}, {"t", "0"},
                             {"n", "\"\""},       {"k", "\"k1\""}};
  std::string json = "{";
  for (auto& [key, text] : fields) {
    // The opening brace alone has size 1, so the first field gets no comma before it.
    if (json.size() > 1) json += ",";
    json += "\"" + key + "\":" + (key == field ? value : text);
  }
  return json + "}";
}

// The control for the refusals below: it shows that a hand-made token is accepted when its fields
// are good.
TEST(PageTokenFields, ASignedCursorWithWholeNumbersInRangeDecodes) {
  const auto cursor = PageTokenSigner(kSecret).decode(signedToken(cursorWith("d", "1234")));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->distance, 1234);
  EXPECT_EQ(cursor->sort, 1);
}

// Found by fuzzing: a fraction or a number out of range in a signed cursor was converted to an
// integer type that cannot hold it.
TEST(PageTokenFields, NumbersThatAreNoWholeNumberOfTheirTypeMakeTheTokenMalformed) {
  // Some values would look harmless after a careless conversion: 4294967297 is 2^32 + 1 and cut to
  // 32 bits reads as 1, a usable sort. -2147483649 is one below the 32-bit minimum. 1.0 is refused
  // although its value is whole, because it is spelled as a fraction.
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

}  // namespace
}  // namespace qinghe::server
