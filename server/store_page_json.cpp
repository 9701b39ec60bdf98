/*
 * Writes a page of stores as JSON straight into one string, without building a JSON tree first.
 * storePageJson writes the outer object and calls appendRecord for each row, which uses the small
 * append helpers for its values. Text that needs no escaping is copied, and other text goes
 * through nlohmann. Member names are in sorted order, the order nlohmann::json gives its objects
 * by default, so keep a new member in its sorted place.
 */
#include "server/store_page_json.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <unordered_map>

#include "server/api.h"
#include "server/api_records.h"
#include "server/geo.h"

namespace qinghe::server {
namespace {

// Whether nlohmann writes `text` as it is: well-formed UTF-8 (Unicode's table of well-formed
// byte sequences) without control characters, quotes or backslashes.
bool plainJsonText(std::string_view text) {
  // Read as unsigned, or bytes from 0x80 up would compare as negative where char is signed.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // Tests the end before reading, so a sequence cut off at the end fails. The || chains below stop
  // at the first bad byte and never step beyond it.
  auto continuation = [&](const unsigned char* q, unsigned char lo, unsigned char hi) {
    return q < end && *q >= lo && *q <= hi;
  };
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      if (b < 0x20 || b == '"' || b == '\\') return false;
      ++p;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!continuation(p + 1, 0x80, 0xBF)) return false;
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F a
      // surrogate: ED A0 80 would be U+D800.
      const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = b == 0xED ? 0x9F : 0xBF;
      if (!continuation(p + 1, lo, hi) || !continuation(p + 2, 0x80, 0xBF)) return false;
      p += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // F0 needs 90 or more to reach U+10000, and F4 must stay at 8F or less to end at U+10FFFF.
      const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(p + 1, lo, hi) || !continuation(p + 2, 0x80, 0xBF) ||
          !continuation(p + 3, 0x80, 0xBF)) {
        return false;
      }
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Appends `text` as a JSON string, as nlohmann's dump writes it.
void appendString(std::string& out, std::string_view text) {
  if (plainJsonText(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // No indent, non-ASCII left as UTF-8, and ill-formed bytes replaced by U+FFFD; the default
  // handler would throw on them and lose the whole page.
  out += nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// creatorNumber, remembered for the devices seen last on this thread.
const std::string& creatorOf(const std::string& device) {
  // One map per thread needs no lock. The returned reference survives later inserts but not the
  // clear below, so use it before the next call.
  thread_local std::unordered_map<std::string, std::string> known;
  if (auto it = known.find(device); it != known.end()) return it->second;
  if (known.size() >= 4096) known.clear();
  return known.emplace(device, creatorNumber(device)).first->second;
}

// The longest value, the minimum of int64, takes 20 characters, so the buffer always suffices and
// the error code need not be looked at.
void appendNumber(std::string& out, std::int64_t value) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

// "YYYY-MM-DD HH:MM:SS" in Taiwan time, as taiwanTime() writes it.
void appendTaiwanTime(std::string& out, std::int64_t unixSeconds) {
  using namespace std::chrono;
  const std::int64_t local = unixSeconds + 8 * 3600;
  // Rounds down, where plain division rounds towards zero: local -1 gives day -1 and second 86399,
  // which is 23:59:59 on 1969-12-31.
  const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(date.year());
  // The layout below has room for exactly four digits of year.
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
  // Each field is filled from its last digit backwards, which gives the leading zeros: month 7
  // becomes 07.
  for (int i = 0; i < 6; ++i) {
    const int width = i == 0 ? 4 : 2;
    for (int d = width - 1, v = fields[i]; d >= 0; --d, v /= 10)
      p[d] = static_cast<char>('0' + v % 10);
    p += width;
    if (i < 5) *p++ = i < 2 ? '-' : i == 2 ? ' ' : ':';
  }
  *p++ = '"';
  out.append(buf, p);
}

void appendRecord(std::string& out, const StoreRow& row) {
  const Store& s = row.store;
  out += "{\"_key\":";
  appendString(out, s.key);
  out += ",\"address\":";
  appendString(out, s.address);
  out += ",\"area\":";
  appendString(out, s.town);
  out += ",\"closed2\":";
  appendNumber(out, row.closedDevices);
  out += ",\"county\":";
  appendString(out, s.county);
  out += ",\"createdat\":";
  appendTaiwanTime(out, s.createdAt);
  out += ",\"createdby\":";
  // The empty string stands for a store with no creator, and creatorNumber is not asked about it.
  appendString(out, s.createdBy.empty() ? std::string() : creatorOf(s.createdBy));
  out += ",\"distance\":";
  appendNumber(out, row.distance);
  out += ",\"item\":\"\",\"mname\":[";
  // Videos are objects with one key each, unlike the types below, which are plain strings.
  for (std::size_t i = 0; i < s.videoIds.size(); ++i) {
    out += i ? ",{\"key\":" : "{\"key\":";
    appendString(out, s.videoIds[i]);
    out += '}';
  }
  out += "],\"name\":";
  appendString(out, s.name);
  out += ",\"phone\":";
  appendString(out, s.phone);
  out += ",\"q\":";
  appendString(out, formatPosition(s.lat, s.lon));
  out += ",\"score\":";
  appendNumber(out, roundedScore(row.ratingSum, row.ratingCount));
  // This member carries the number of ratings; their sum only goes into the rounded score above.
  out += ",\"scoresum\":";
  appendNumber(out, row.ratingCount);
  out += ",\"type\":[";
  for (std::size_t i = 0; i < s.types.size(); ++i) {
    if (i) out += ',';
    appendString(out, s.types[i]);
  }
  out += "]}";
}

}  // namespace

// `total` is written as given, not counted from `rows`, and an empty token becomes "".
std::string storePageJson(const std::vector<StoreRow>& rows, const std::string& nextPageToken,
                          std::int64_t total) {
  std::string out;
  // An estimate to save regrowth: 20 rows reserve 8512 bytes. Longer text still fits, as the
  // string grows.
  out.reserve(512 + rows.size() * 400);
  out += "{\"nextPageToken\":";
  appendString(out, nextPageToken);
  out += ",\"result\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    appendRecord(out, rows[i]);
  }
  out += "],\"sum\":";
  appendNumber(out, total);
  out += '}';
  return out;
}

}  // namespace qinghe::server
