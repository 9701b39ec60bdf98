/*
 * Writes a store list page straight into one string, without building a JSON tree first.
 * appendRecord has to mirror summaryRecord field by field, with the keys in the sorted order in
 * which nlohmann's default object dumps them. Creator numbers are cached per thread, since each
 * one costs a SHA-256 and the same proposer may return on many rows.
 */
#include "server/api/store_page_json.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <unordered_map>

#include "server/api/api.h"
#include "server/api/api_records.h"
#include "server/geo/geo.h"
#include "server/stores/taiwan_time.h"
#include "server/text/json_text.h"

namespace qinghe::server {
namespace {

// creatorNumber, remembered for the devices seen last on this thread.
const std::string& creatorOf(const std::string& device) {
  // One map per thread needs no lock. The returned reference lasts only until a later call on the
  // same thread clears the map, so use it at once.
  thread_local std::unordered_map<std::string, std::string> known;
  if (auto it = known.find(device); it != known.end()) return it->second;
  // Bounds the memory: at 4096 devices the whole map is dropped and fills up again.
  if (known.size() >= 4096) known.clear();
  return known.emplace(device, creatorNumber(device)).first->second;
}

// "YYYY-MM-DD HH:MM:SS" in Taiwan time, as taiwanTime() writes it.
void appendTaiwanTime(std::string& out, std::int64_t unixSeconds) {
  using namespace std::chrono;
  const std::int64_t local = unixSeconds + 8 * 3600;
  // Rounds down for times before 1970 as well, where plain division would round towards zero. A
  // `local` of -1 gives day -1, and `second` below becomes 86399, that is 23:59:59.
  const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(date.year());
  // The buffer code writes exactly four year digits, so other years go through taiwanTime.
  if (year < 1000 || year > 9999) {
    out += '"';
    out += taiwanTime(unixSeconds);
    out += '"';
    return;
  }
  const std::int64_t second = local - days * 86400;
  char buf[24];
  const int fields[6] = {year,
                         static_cast<int>(static_cast<unsigned>(date.month())),
                         static_cast<int>(static_cast<unsigned>(date.day())),
                         static_cast<int>(second / 3600),
                         static_cast<int>(second / 60 % 60),
                         static_cast<int>(second % 60)};
  // "YYYY-MM-DD HH:MM:SS"
  char* p = buf;
  *p++ = '"';
  for (int i = 0; i < 6; ++i) {
    // Digits are filled from the right, which pads with zeros: 7 in width 2 becomes "07".
    const int width = i == 0 ? 4 : 2;
    for (int d = width - 1, v = fields[i]; d >= 0; --d, v /= 10)
      p[d] = static_cast<char>('0' + v % 10);
    p += width;
    // Separators follow the first five fields: '-' after year and month, a space after the day,
    // ':' after hour and minute.
    if (i < 5) *p++ = i < 2 ? '-' : i == 2 ? ' ' : ':';
  }
  *p++ = '"';
  out.append(buf, p);
}

// The keys are literals in alphabetical order; a new one must go in at its sorted place, not at
// the end.
void appendRecord(std::string& out, const StoreRow& row) {
  const Store& s = row.store;
  out += "{\"_key\":";
  appendJsonString(out, s.key);
  out += ",\"address\":";
  appendJsonString(out, s.address);
  out += ",\"area\":";
  appendJsonString(out, s.town);
  out += ",\"closed2\":";
  appendJsonInteger(out, row.closedDevices);
  out += ",\"county\":";
  appendJsonString(out, s.county);
  out += ",\"createdat\":";
  appendTaiwanTime(out, s.createdAt);
  out += ",\"createdby\":";
  // An empty id stays "", as creatorNumber would return, and takes no place in the cache.
  appendJsonString(out, s.createdBy.empty() ? std::string() : creatorOf(s.createdBy));
  out += ",\"distance\":";
  appendJsonInteger(out, row.distance);
  out += ",\"item\":\"\",\"mname\":[";
  for (std::size_t i = 0; i < s.videoIds.size(); ++i) {
    out += i ? ",{\"key\":" : "{\"key\":";
    appendJsonString(out, s.videoIds[i]);
    out += '}';
  }
  out += "],\"name\":";
  appendJsonString(out, s.name);
  out += ",\"phone\":";
  appendJsonString(out, s.phone);
  out += ",\"q\":";
  appendJsonString(out, formatPosition(s.lat, s.lon));
  out += ",\"score\":";
  appendJsonInteger(out, roundedScore(row.ratingSum, row.ratingCount));
  out += ",\"scoresum\":";
  appendJsonInteger(out, row.ratingCount);
  out += ",\"type\":[";
  for (std::size_t i = 0; i < s.types.size(); ++i) {
    if (i) out += ',';
    appendJsonString(out, s.types[i]);
  }
  out += "]}";
}

}  // namespace

std::string storePageJson(const std::vector<StoreRow>& rows, const std::string& nextPageToken,
                          std::int64_t total) {
  std::string out;
  // A rough guess at the size that saves regrowing; a longer page still fits, as the string grows.
  out.reserve(512 + rows.size() * 400);
  out += "{\"nextPageToken\":";
  appendJsonString(out, nextPageToken);
  out += ",\"result\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    appendRecord(out, rows[i]);
  }
  out += "],\"sum\":";
  appendJsonInteger(out, total);
  out += '}';
  return out;
}

}  // namespace qinghe::server
