/*
 * Compares storePageJson(), which writes a page of stores as JSON text, byte for byte with what
 * the JSON library gives for the same rows. The library side is built by viaJson() and the rows by
 * rowWith(). One test feeds both with awkward texts, then with edge values for numbers and times,
 * and last with an empty page.
 */
#include <gtest/gtest.h>

#include "server/api/api_records.h"
#include "server/api/store_page_json.h"

namespace qinghe::server {
namespace {

// What the page writer must equal: nlohmann's dump of the records summaryRecord() builds.
std::string viaJson(const std::vector<StoreRow>& rows, const std::string& token, std::int64_t sum) {
  // Starts as an array, since a default json value is null and an empty page would then be written
  // as null and not as [].
  nlohmann::json result = nlohmann::json::array();
  for (const auto& row : rows)
    result.push_back(summaryRecord(row));
  // The library sorts object keys, so the order is nextPageToken, result, sum. The arguments ask
  // for compact output with non-ASCII text left as it is; "replace" puts U+FFFD for ill-formed
  // UTF-8, where the default handler would throw.
  return nlohmann::json{{"result", result}, {"nextPageToken", token}, {"sum", sum}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

StoreRow rowWith(const std::string& text) {
  StoreRow row;
  row.store.key = "k" + text;
  row.store.name = text;
  row.store.types = {text, "全素"};
  row.store.phone = text;
  row.store.address = "台北市" + text;
  row.store.county = text;
  row.store.town = text;
  row.store.videoIds = {text};
  row.store.createdBy = text;
  row.store.lat = 25.0418;
  row.store.lon = 121.5437;
  row.store.createdAt = 1600000000;
  return row;
}

TEST(StorePageJson, WritesTheBytesOfTheJsonLibrary) {
  const std::string texts[] = {
      "",
      "青禾坊",
      "quote \" and backslash \\ and slash /",
      std::string("controls \x01\x08\t\n\f\r\x1f and DEL \x7f"),
      "emoji 🍜 and U+2028 \u2028",
      std::string("ill-formed \xE5\x8F and \xFF\xFE tail \xC3"),
      std::string("nul \0 inside", 12),
      // Overlong forms, surrogates, beyond U+10FFFF, bytes that never occur, cut sequences.
      std::string("\xC0\x80 \xC1\xBF \xE0\x80\x80 \xE0\x9F\xBF \xF0\x80\x80\x80"),
      std::string("\xED\xA0\x80 \xED\xBF\xBF \xED\x9F\xBF ok"),
      std::string("\xF4\x90\x80\x80 \xF4\x8F\xBF\xBF \xF5\x80\x80\x80 \xF8 \xFE"),
      std::string("\xE8\x8F \xF0\x9F\x8D \x80\xBF lone"),
      std::string("\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80"),
      "ＡＢＣ全形",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // The same text also serves as the page token, so that field's escaping is checked too.
    const std::vector<StoreRow> rows = {rowWith(text)};
    EXPECT_EQ(storePageJson(rows, text, 3), viaJson(rows, text, 3));
  }
  // Numbers, times and the rest of the summary fields.
  std::vector<StoreRow> rows;
  // A row whose lists and creator are empty, which rowWith() alone never gives.
  StoreRow plain = rowWith("店");
  plain.store.videoIds = {};
  plain.store.types = {};
  plain.store.createdBy = "";
  rows.push_back(plain);
  const std::int64_t times[] = {0,          -1,           -86401,       1451577600,   1700000000,
                                4102444800, -62135596800, 253402300799, 253402300800, -99999999999};
  const double positions[][2] = {{0, 0},
                                 {-0.0, 180},
                                 {22.666634, 120.304028},
                                 {-89.999999, -179.999999},
                                 {1e-7, 123456.789},
                                 {25.04123456789012, 121.5}};
  int i = 0;
  for (auto t : times) {
    StoreRow r = rowWith(std::to_string(i));
    r.store.createdAt = t;
    // Ten times share six positions, so rows 6 to 9 use positions 0 to 3 again.
    r.store.lat = positions[i % 6][0];
    r.store.lon = positions[i % 6][1];
    r.distance = i * 1234567;
    r.ratingSum = 7 * i;
    // Row 0 has no ratings, the case where an average would divide by zero; the others average 7.
    r.ratingCount = i;
    r.closedDevices = i % 3;
    r.store.videoIds = {"v1", "v2"};
    rows.push_back(r);
    ++i;
  }
  // The sum does not fit in 32 bits, and the slash in the token must stay unescaped.
  EXPECT_EQ(storePageJson(rows, "AXsi+/==", 123456789012), viaJson(rows, "AXsi+/==", 123456789012));
  EXPECT_EQ(storePageJson({}, "", 0), viaJson({}, "", 0));
}

}  // namespace
}  // namespace qinghe::server
