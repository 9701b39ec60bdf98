/*
 * Converts stores to and from CSV text under one fixed 16-column header. Reading parses the whole
 * text, insists on the exact header, then turns each record into either a Store or one error line,
 * so a single pass reports the bad rows of a file together. Writing puts out the same columns in
 * the same order. Cells are matched by position, so the column list, the indexes in the reader and
 * the field list in the writer have to change together.
 */
#include "server/store_csv.h"

#include <algorithm>

#include "server/csv.h"
#include "server/geo.h"
#include "server/text_fold.h"

namespace qinghe::server {
namespace {

// Empty pieces are dropped: "a||b|" gives a and b, and empty text gives no items. After a final
// bar, start equals the size, which substr still accepts.
std::vector<std::string> splitBar(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto bar = text.find('|', start);
    std::string part =
        text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!part.empty()) out.push_back(part);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// Nothing is escaped, so splitBar gives the same list back only for items that are not empty and
// hold no "|".
std::string joinBar(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i)
    out += (i ? "|" : "") + items[i];
  return out;
}

// An empty key passes, because all_of is true for an empty range; a row may leave its key out. The
// explicit ranges keep the test independent of the locale.
bool isKey(const std::string& key) {
  return key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

}  // namespace

const std::vector<std::string>& storeCsvColumns() {
  static const std::vector<std::string> kColumns = {
      "key", "name",          "types",     "phone", "address",    "county", "town",  "lat",
      "lon", "opening_hours", "rest_days", "url",   "directions", "cards",  "state", "videos"};
  return kColumns;
}

StoreCsvRead readStoreCsv(std::string_view text, std::int64_t now) {
  StoreCsvRead out;
  auto parsed = parseCsv(text);
  if (parsed.error) {
    out.errors.push_back(*parsed.error);
    return out;
  }
  if (parsed.records.empty()) {
    out.errors.push_back("line 1: the header line is missing");
    return out;
  }
  const auto& columns = storeCsvColumns();
  // The comparison covers names, order and count, since the rows below are read by index alone.
  if (parsed.records.front().fields != columns) {
    std::string expected;
    for (const auto& c : columns)
      expected += (expected.empty() ? "" : ",") + c;
    out.errors.push_back("line " + std::to_string(parsed.records.front().line) +
                         ": the header must be " + expected);
    return out;
  }
  std::vector<std::string> seen;
  for (std::size_t r = 1; r < parsed.records.size(); ++r) {
    const auto& rec = parsed.records[r];
    const std::string where = "line " + std::to_string(rec.line) + ": ";
    // Must come before any f[i] below: a short record would be read past its end.
    if (rec.fields.size() != columns.size()) {
      out.errors.push_back(where + "expected " + std::to_string(columns.size()) +
                           " fields, found " + std::to_string(rec.fields.size()));
      continue;
    }
    const auto& f = rec.fields;
    Store s;
    // Problems are gathered rather than returned at the first one, so a row with no name and no
    // county gives "name is empty; county is empty" in one line.
    std::vector<std::string> problems;
    for (const auto& v : f) {
      if (!isValidUtf8(v)) problems.push_back("a field is not valid UTF-8");
    }
    s.key = f[0];
    if (!isKey(s.key))
      problems.push_back("key must be letters, digits, \"_\" or \"-\" (at most 64)");
    // Rows without a key do not count as repeats of one another. A key is remembered even if its
    // row is rejected, so a later row with it is still reported.
    if (!s.key.empty()) {
      if (std::find(seen.begin(), seen.end(), s.key) != seen.end())
        problems.push_back("key repeats an earlier row");
      seen.push_back(s.key);
    }
    s.name = f[1];
    if (s.name.empty()) problems.push_back("name is empty");
    s.types = splitBar(f[2]);
    s.phone = f[3];
    s.address = f[4];
    s.county = f[5];
    if (s.county.empty()) problems.push_back("county is empty");
    s.town = f[6];
    auto lat = parseDegrees(f[7], 90);
    auto lon = parseDegrees(f[8], 180);
    if (!lat) problems.push_back("lat must be decimal degrees within ±90");
    if (!lon) problems.push_back("lon must be decimal degrees within ±180");
    // The 0 only fills the field: a missing value has already added a problem, so such a row never
    // reaches out.stores.
    s.lat = lat.value_or(0);
    s.lon = lon.value_or(0);
    s.openingHours = f[9];
    s.restDays = f[10];
    s.url = f[11];
    s.directions = f[12];
    // An empty cell means no cards; a word outside both lists is an error rather than a silent no.
    const std::string& cards = f[13];
    if (cards == "是" || cards == "1" || cards == "yes" || cards == "true") {
      s.cardsAccepted = true;
    } else if (cards == "否" || cards == "0" || cards == "no" || cards == "false" ||
               cards.empty()) {
      s.cardsAccepted = false;
    } else {
      problems.push_back("cards must be 是 or 否");
    }
    // An empty cell means Listed, while text that names no state rejects the row.
    auto state =
        f[14].empty() ? std::optional<StoreState>(StoreState::Listed) : storeStateFromText(f[14]);
    if (!state) problems.push_back("state must be listed, proposed or rejected");
    s.state = state.value_or(StoreState::Listed);
    s.videoIds = splitBar(f[15]);
    s.createdAt = now;
    if (!problems.empty()) {
      std::string joined;
      for (const auto& p : problems)
        joined += (joined.empty() ? "" : "; ") + p;
      out.errors.push_back(where + joined);
      continue;
    }
    out.stores.push_back(std::move(s));
  }
  return out;
}

// No rows still give the header line, which readStoreCsv reads as zero stores and no error.
std::string writeStoreCsv(const std::vector<StoreRow>& rows) {
  std::string out = csvLine(storeCsvColumns());
  for (const auto& row : rows) {
    const Store& s = row.store;
    // Same order as storeCsvColumns(). Cards are written as 是 or 否, both of which the reader
    // accepts.
    out += csvLine({s.key, s.name, joinBar(s.types), s.phone, s.address, s.county, s.town,
                    formatDegrees(s.lat), formatDegrees(s.lon), s.openingHours, s.restDays, s.url,
                    s.directions, s.cardsAccepted ? "是" : "否", toText(s.state),
                    joinBar(s.videoIds)});
  }
  return out;
}

}  // namespace qinghe::server
