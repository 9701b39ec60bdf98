/*
 * Checks that appendStoreFieldsText() appends exactly the bytes that the JSON library dumps for
 * the same store. The test gathers stores with awkward texts, extreme numbers and unusual times in
 * one list, then compares the two texts for each of them. libraryText() supplies the expected
 * side, so a change to the fields shows up as a difference unless both sides change alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "server/console_records.h"
#include "server/console_storage.h"
#include "server/storage.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using namespace std::string_literals;

// The audit text of a store as the library writes it.
std::string libraryText(const Store& s) {
  // An indent of -1 keeps the text on one line, and false leaves non-ASCII characters unescaped.
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  return storeFields(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Texts a field can hold: JSON's own escapes, every other control character, NUL, DEL, CJK and
// emoji, and bytes that are not UTF-8 (alone, cut short, overlong, surrogates, beyond U+10FFFF).
const std::vector<std::string>& awkwardTexts() {
  static const std::vector<std::string> kTexts = [] {
    // The s suffix keeps the whole of "nul\0inside": converted from a plain literal, the string
    // would end at the NUL.
    std::vector<std::string> t = {"plain",
                                  "",
                                  "\"quoted\"",
                                  "back\\slash\\",
                                  "/slash",
                                  "\b\f\n\r\t",
                                  "nul\0inside"s,
                                  "\x7f del",
                                  "素食🌱店",
                                  "多\n行",
                                  "\xff",
                                  "a\xe6\x97",
                                  "\xe6\x97\xa5\xe6",
                                  "\xc0\xaf overlong",
                                  "\xed\xa0\x80 surrogate",
                                  "\xf4\x90\x80\x80 beyond",
                                  "\x80\x80lead",
                                  "\xf0\x9f\x8c end \xf0\x9f",
                                  "ok\xe2\x82\xac\xe2\x82"};
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
      controls.push_back(static_cast<char>(c));
    t.push_back(controls);
    return t;
  }();
  return kTexts;
}

// A store whose every text field is `text`, but its key.
Store storeOf(const std::string& key, const std::string& text) {
  Store s;
  s.key = key;
  for (auto field : {&Store::name, &Store::phone, &Store::address, &Store::county, &Store::town,
                     &Store::openingHours, &Store::restDays, &Store::url, &Store::directions,
                     &Store::createdBy, &Store::reviewNote})
    s.*field = text;
  // A second, ordinary type puts a separator after the awkward text inside the array.
  s.types = {text, "全素"};
  s.videoIds = {text};
  return s;
}

TEST(StoreFieldsText, IsTheLibrarysTextByteForByte) {
  std::vector<Store> stores;
  for (const auto& text : awkwardTexts())
    stores.push_back(storeOf("k", text));
  const double inf = std::numeric_limits<double>::infinity();
  // 0.1 + 0.2 needs 17 significant digits to read back the same, and 5e-324 is the smallest
  // positive double. JSON has no infinity or NaN, and the library writes them as null.
  const double kNumbers[] = {0.0,
                             -0.0,
                             1e300,
                             -1e-300,
                             5e-324,
                             1e15,
                             1e16,
                             123456789012345678.0,
                             0.1 + 0.2,
                             -90,
                             22.123456789012345,
                             1e-5,
                             1e-7,
                             std::numeric_limits<double>::max(),
                             inf,
                             -inf,
                             std::numeric_limits<double>::quiet_NaN()};
  for (double n : kNumbers) {
    Store s = storeOf("n", "x");
    s.lat = n;
    s.lon = -n;
    stores.push_back(s);
  }
  // The last two do not fit a signed 32-bit integer.
  const std::int64_t kTimes[] = {0, -1, 4102444800, 1LL << 40};
  for (auto t : kTimes) {
    Store s;
    s.createdAt = t;
    s.cardsAccepted = true;
    s.ownerProposed = true;
    s.state = StoreState::Closed;
    s.types = {};
    stores.push_back(s);
  }
  for (const auto& s : stores) {
    SCOPED_TRACE(libraryText(s));
    // Starting with text already in the string shows that the function appends and does not
    // overwrite.
    std::string text = "before:";
    appendStoreFieldsText(text, s);
    EXPECT_EQ(text, "before:" + libraryText(s));
  }
}

}  // namespace
}  // namespace qinghe::server::test
