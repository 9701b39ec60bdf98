// The app's text helpers (textCode) and its age and duration texts (changeDate) on any bytes.
// The first byte chooses the width limit of subString, the next four the clock; the rest is
// the text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/state/change_date.h"
#include "app/state/text_code.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace qinghe::app;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the %XX escapes of an encoded text; aborts on a malformed one.
std::string percentDecoded(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out += encoded[i];
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size());
    const int high = hexValue(encoded[i + 1]);
    const int low = hexValue(encoded[i + 2]);
    FUZZ_CHECK(high >= 0 && low >= 0);
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool isAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string withoutCommas(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ',') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const int limit = static_cast<int>(data[0]) - 16;
  std::uint32_t clock = 0;
  for (int i = 1; i <= 4; ++i)
    clock = clock << 8 | data[i];
  const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);

  // urlencode: letters and digits as they are, every other byte escaped, line feeds as CR LF.
  const std::string encoded = textCode::urlencode(text);
  for (char c : encoded)
    FUZZ_CHECK(isAlnum(c) || c == '%');
  std::string crlf;
  for (char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  FUZZ_CHECK(percentDecoded(encoded) == crlf);

  const std::string queryValue = textCode::encodeQueryValue(text);
  for (char c : queryValue)
    FUZZ_CHECK(isAlnum(c) || c == '%' || c == '-' || c == '.' || c == '_' || c == '~');
  FUZZ_CHECK(percentDecoded(queryValue) == text);

  // subString keeps a prefix of whole characters, with "..." only when it cut.
  const std::string cut = textCode::subString(text, limit, textCode::Ellipsis::None);
  FUZZ_CHECK(text.substr(0, cut.size()) == cut);
  const std::string dotted = textCode::subString(text, limit);
  FUZZ_CHECK(dotted == text || dotted == cut + "...");
  FUZZ_CHECK(textCode::countStringLen(cut) <= textCode::countStringLen(text));
  FUZZ_CHECK(textCode::countStringLen(text) <= text.size());

  // coin only inserts commas.
  FUZZ_CHECK(withoutCommas(textCode::coin(text)) == withoutCommas(text));

  using namespace std::chrono;
  const system_clock::time_point now = sys_days{year{2020} / June / 15} + seconds{clock};
  const std::string age = changeDate::comp(text, now);
  FUZZ_CHECK(age.empty() || age.ends_with(" ago"));
  changeDate::covertYTBTime(text);
  return 0;
}
