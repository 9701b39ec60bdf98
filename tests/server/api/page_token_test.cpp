/*
 * Checks that PageTokenSigner turns a PageCursor into a base64 token and back unchanged, and
 * refuses a token that was altered or signed with another secret. One exact token and one filter
 * digest are pinned as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/api/page_token.h"

namespace qinghe::server {
namespace {

TEST(PageToken, RoundTripsEndsInPaddingAndRejectsTamperingOrOtherSecrets) {
  PageTokenSigner signer("secret-one");
  // The keys take 1, 2, 5 and 6 bytes, so the JSON before padding has every remainder by 3. With 1
  // version byte and 16 signature bytes, the padded JSON needs a length of 3n + 2 for the token to
  // end in "==".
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
    // Stops before the two padding signs. Writing Q, or R where a Q stands, makes sure the
    // character really changes.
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
  EXPECT_EQ(signer.encode(c), token);
  auto back = signer.decode(token);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key, "k1");
  EXPECT_EQ(back->list, "nearby");
  EXPECT_EQ(filterDigest("nearby|abc"), "3ee2b924d2ed0d21");
}

}  // namespace
}  // namespace qinghe::server
