/*
 * Writes a store's fields as JSON in two ways and derives a short tag from a device id.
 * storeFields builds a JSON object in memory, while appendStoreFieldsText appends the text of the
 * same object straight to a string. The two share no list of fields, so a field added, renamed or
 * dropped in one must change in the other too.
 */
#include "server/storage/console_records.h"

#include <cmath>

#include "server/crypto/crypto.h"
#include "server/stores/taiwan_time.h"
#include "server/text/json_text.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

void appendStrings(std::string& out, const std::vector<std::string>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The comma goes before every item but the first, so an empty list comes out as [].
    if (i) out.push_back(',');
    appendJsonString(out, items[i]);
  }
  out.push_back(']');
}

// A number as nlohmann::json writes a double: null unless finite.
void appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[64];
  // The library's own routine keeps the digits equal to those of dump(), so 25 becomes 25.0. It
  // writes no terminating zero, hence the length from the returned end.
  const char* end = nlohmann::detail::to_chars(text, text + sizeof text, value);
  out.append(text, static_cast<std::size_t>(end - text));
}

}  // namespace

nlohmann::json storeFields(const Store& s) {
  // A braced list whose elements are all pairs starting with a string becomes an object, not an
  // array.
  return {{"key", s.key},
          {"name", s.name},
          {"types", s.types},
          {"phone", s.phone},
          {"address", s.address},
          {"county", s.county},
          {"town", s.town},
          {"lat", s.lat},
          {"lon", s.lon},
          {"opening_hours", s.openingHours},
          {"rest_days", s.restDays},
          {"url", s.url},
          {"directions", s.directions},
          {"cards", s.cardsAccepted},
          {"owner", s.ownerProposed},
          {"state", toText(s.state)},
          {"review_note", s.reviewNote},
          {"videos", s.videoIds},
          {"created_at", taiwanTime(s.createdAt)},
          {"created_by", s.createdBy}};
}

void appendStoreFieldsText(std::string& out, const Store& s) {
  // The names in the order of the JSON object's map, which sorts them.
  bool first = true;
  const auto name = [&](const char* field) {
    // The first call also opens the object, so the text starts {"address": and later names start
    // with a comma. Names go in unescaped and must need no escaping.
    out += first ? "{\"" : ",\"";
    first = false;
    out += field;
    out += "\":";
  };
  const auto text = [&](const char* field, std::string_view value) {
    name(field);
    appendJsonString(out, value);
  };
  const auto flag = [&](const char* field, bool value) {
    name(field);
    out += value ? "true" : "false";
  };
  const auto number = [&](const char* field, double value) {
    name(field);
    appendNumber(out, value);
  };
  const auto list = [&](const char* field, const std::vector<std::string>& items) {
    name(field);
    appendStrings(out, items);
  };
  // Nothing sorts these calls, so a new field has to be put at its place in byte order: "county"
  // stands before "created_at" because o is less than r.
  text("address", s.address);
  flag("cards", s.cardsAccepted);
  text("county", s.county);
  text("created_at", taiwanTime(s.createdAt));
  text("created_by", s.createdBy);
  text("directions", s.directions);
  text("key", s.key);
  number("lat", s.lat);
  number("lon", s.lon);
  text("name", s.name);
  text("opening_hours", s.openingHours);
  flag("owner", s.ownerProposed);
  text("phone", s.phone);
  text("rest_days", s.restDays);
  text("review_note", s.reviewNote);
  text("state", toText(s.state));
  text("town", s.town);
  list("types", s.types);
  text("url", s.url);
  list("videos", s.videoIds);
  out.push_back('}');
}

std::string deviceTag(const std::string& device) {
  const auto digest = sha256(device);
  // Four bytes of the digest give eight hex digits; two devices can share a tag, so it cannot
  // serve as a unique key.
  return hexOf(std::string_view(reinterpret_cast<const char*>(digest.data()), 4));
}

}  // namespace qinghe::server
