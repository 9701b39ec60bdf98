// The page-token decoder. The first byte chooses what the rest is: a token as a client sends
// it (anything, almost never signed), a payload signed with the server's secret (so the
// cursor reader behind the signature check is reached too), or the fields of a cursor that
// must come back from encode and decode unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "server/api/page_token.h"
#include "server/crypto/crypto.h"
#include "server/text/text_fold.h"

namespace {

using namespace qinghe::server;

const std::string kSecret = "fuzz-secret";

bool sameCursor(const PageCursor& a, const PageCursor& b) {
  return a.list == b.list && a.filter == b.filter && a.sort == b.sort && a.lat == b.lat &&
         a.lon == b.lon && a.score == b.score && a.distance == b.distance && a.number == b.number &&
         a.name == b.name && a.key == b.key;
}

// A cursor of finite numbers and UTF-8 texts (as the server makes them) encodes to a token
// that decodes to the same cursor.
void checkRoundTrip(const PageTokenSigner& signer, const PageCursor& cursor) {
  if (!std::isfinite(cursor.lat) || !std::isfinite(cursor.lon)) return;
  for (const std::string* text : {&cursor.list, &cursor.filter, &cursor.name, &cursor.key}) {
    if (!isValidUtf8(*text)) return;
  }
  const std::string token = signer.encode(cursor);
  FUZZ_CHECK(token.ends_with("=="));
  const auto back = signer.decode(token);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(sameCursor(*back, cursor));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const PageTokenSigner signer(kSecret);
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      if (auto cursor = signer.decode(rest)) checkRoundTrip(signer, *cursor);
      break;
    }
    case 1: {
      const auto mac = hmacSha256(kSecret, rest);
      const std::string signedPayload =
          std::string(rest) + std::string(reinterpret_cast<const char*>(mac.data()), 16);
      if (auto cursor = signer.decode(base64Encode(signedPayload))) checkRoundTrip(signer, *cursor);
      break;
    }
    default: {
      FuzzedDataProvider fields(data + 1, size - 1);
      PageCursor cursor;
      cursor.list = fields.ConsumeRandomLengthString(16);
      cursor.filter = fields.ConsumeRandomLengthString(32);
      cursor.sort = fields.ConsumeIntegral<int>();
      cursor.lat = fields.ConsumeFloatingPoint<double>();
      cursor.lon = fields.ConsumeFloatingPoint<double>();
      cursor.score = fields.ConsumeIntegral<std::int64_t>();
      cursor.distance = fields.ConsumeIntegral<std::int64_t>();
      cursor.number = fields.ConsumeIntegral<std::int64_t>();
      cursor.name = fields.ConsumeRandomLengthString(64);
      cursor.key = fields.ConsumeRemainingBytesAsString();
      checkRoundTrip(signer, cursor);
      break;
    }
  }
  return 0;
}
