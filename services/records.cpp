/*
 * Turns the backend's JSON records into typed structs, one parse function for each kind of record.
 * Fields are read through the json helpers, which give a fallback for absent or mistyped values,
 * and numbers that feed counts, distances and scores are then clamped to their ranges. The structs
 * for stores, activities and videos also carry a full copy of their record. Store details add
 * small queries over the card text and the report entries.
 */
#include "services/records.h"

#include <algorithm>
#include <cmath>

namespace qinghe::services {

namespace {

// std::clamp returns NaN unchanged, so value must not be NaN; the callers pass what numberAt read,
// which is finite or the fallback 0.
double clampedNumber(double value, double high) {
  return std::clamp(value, 0.0, high);
}

std::int64_t countAt(const json::Json& object, std::string_view key) {
  return clampedCount(json::numberAt(object, key));
}

// The `field` text of each object entry of the list at key.
std::vector<std::string> entryTexts(const json::Json& record, std::string_view key,
                                    std::string_view field) {
  std::vector<std::string> out;
  for (const json::Json* entry : json::objectsAt(record, key)) {
    // An entry without the field adds "", so the result has one text for each object entry.
    out.push_back(json::textAt(*entry, field));
  }
  return out;
}

}  // namespace

std::int64_t clampedCount(double number) {
  // The negated test catches NaN as well as zero and negatives. Capping comes before the cast,
  // since casting a double beyond the integer range is undefined: 2500000.9 becomes 2500000, then
  // 1000000.
  if (!(number > 0)) return 0;
  return static_cast<std::int64_t>(std::min(std::trunc(number), static_cast<double>(kMaxCount)));
}

StoreSummary parseStoreSummary(const json::Json& record) {
  StoreSummary s;
  s.key = json::textAt(record, "_key");
  s.name = json::textAt(record, "name");
  s.type = json::textListAt(record, "type");
  s.phone = json::textAt(record, "phone");
  s.address = json::textAt(record, "address");
  s.distance = clampedNumber(json::numberAt(record, "distance"), kMaxDistanceMetres);
  s.closed2 = countAt(record, "closed2");
  s.score = clampedNumber(json::numberAt(record, "score"), kMaxScore);
  s.scoresum = clampedNumber(json::numberAt(record, "scoresum"), static_cast<double>(kMaxCount));
  s.q = json::textAt(record, "q");
  s.createdat = json::textAt(record, "createdat");
  s.raw = record;
  return s;
}

bool StoreDetail::takesCards() const {
  return iscard && !iscard->empty() && *iscard != "否";
}

std::int64_t StoreDetail::reportTotal() const {
  std::int64_t total = 0;
  for (const ReportCount& c : closed)
    total += c.number;
  return total;
}

std::int64_t StoreDetail::reportCount(std::int64_t kind) const {
  std::int64_t total = 0;
  for (const ReportCount& c : closed) {
    if (c.types == kind) total += c.number;
  }
  return total;
}

StoreDetail parseStoreDetail(const json::Json& record) {
  StoreDetail d;
  d.name = json::textAt(record, "name");
  d.type = json::textListAt(record, "type");
  d.banking_hours = json::textAt(record, "banking_hours");
  d.phone = json::textAt(record, "phone");
  d.address = json::textAt(record, "address");
  d.holiday = json::textAt(record, "holiday");
  d.url = json::textAt(record, "url");
  d.directions = json::textAt(record, "directions");
  // A null counts as absent; text would turn it into "", which is a present value.
  if (const json::Json* iscard = json::member(record, "iscard"); iscard && !iscard->is_null()) {
    d.iscard = json::text(*iscard);
  }
  // Clamped before rounding, so the cast cannot overflow: 7.2 becomes 5, and 3.5 rounds up to 4.
  d.score = static_cast<int>(std::round(clampedNumber(json::numberAt(record, "score"), kMaxScore)));
  d.q = json::textAt(record, "q");
  d.mname = entryTexts(record, "mname", "key");
  for (const json::Json* entry : json::objectsAt(record, "closed")) {
    d.closed.push_back(ReportCount{json::wholeAt(*entry, "types"), countAt(*entry, "number")});
  }
  const json::Json* check = json::member(record, "check");
  d.isFavourite = check && check->is_array() && !check->empty();
  // Pairs each key with the field it fills. Only texts are taken, so a number leaves the field
  // absent where textAt would have made it a text.
  for (auto [key, field] :
       {std::pair{"open_now", &d.open_now}, std::pair{"next_change", &d.next_change},
        std::pair{"checked_at", &d.checked_at}}) {
    if (const json::Json* value = json::member(record, key); value && value->is_string())
      *field = value->get<std::string>();
  }
  d.raw = record;
  return d;
}

Activity parseActivity(const json::Json& record) {
  Activity a;
  a.name = json::textAt(record, "name");
  a.image = json::textAt(record, "image");
  a.startdate = json::textAt(record, "startdate");
  a.enddate = json::textAt(record, "enddate");
  a.datatime = json::textAt(record, "datatime");
  a.address = json::textAt(record, "address");
  a.url = json::textAt(record, "url");
  a.phone = json::textAt(record, "phone");
  a.raw = record;
  return a;
}

Video parseVideo(const json::Json& record) {
  Video v;
  v.videoId = json::textAt(record, "videoId");
  v.title = json::textAt(record, "title");
  v.teacher = json::textAt(record, "teacher");
  v.duration = json::textAt(record, "duration");
  v.tagname = json::textListAt(record, "tagname");
  v.mname = entryTexts(record, "mname", "_key");
  v.raw = record;
  return v;
}

app::Area parseArea(const json::Json& record) {
  app::Area a;
  a.county = json::textAt(record, "county");
  if (const json::Json* towns = json::member(record, "area"); towns && towns->is_array()) {
    for (const json::Json& town : *towns) {
      // Unlike textList, numbers are dropped and a bare text gives no towns.
      if (town.is_string()) a.area.push_back(town.get<std::string>());
    }
  }
  return a;
}

Counts parseCounts(const json::Json& answer) {
  // Filled by position: the order must match the fields of Counts, which share one type, so a swap
  // would compile unnoticed.
  return Counts{countAt(answer, "activitysum"), countAt(answer, "mealsum"),
                countAt(answer, "famealsum"), countAt(answer, "videosum"),
                countAt(answer, "addmealsum")};
}

}  // namespace qinghe::services
