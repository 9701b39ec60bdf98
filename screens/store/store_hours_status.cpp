/*
 * Turns a record's opening state and next change into a short status, and its check time into a
 * line of text. The record's times are Taiwan wall clock text while now is a UTC time point, so
 * one side is shifted by eight hours before the two are compared. A next change that readLocal
 * rejects is treated like an absent one.
 */
#include "screens/store/store_hours_status.h"

#include <array>
#include <cstdio>

namespace qinghe::screens {
namespace {

using namespace std::chrono;

struct LocalTime {
  sys_days day;
  int hour = 0;
  int minute = 0;
};

// Does not check the length: at + n must lie within s, which readLocal ensures by testing for 16
// characters first.
bool digitsAt(const std::string& s, std::size_t at, std::size_t n, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// "YYYY-MM-DD HH:MM", nothing when it is not a real time.
std::optional<LocalTime> readLocal(const std::string& s) {
  if (s.size() != 16 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':')
    return std::nullopt;
  int y = 0, m = 0, d = 0, h = 0, min = 0;
  if (!digitsAt(s, 0, 4, y) || !digitsAt(s, 5, 2, m) || !digitsAt(s, 8, 2, d) ||
      !digitsAt(s, 11, 2, h) || !digitsAt(s, 14, 2, min) || h > 23 || min > 59)
    return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)},
                            day{static_cast<unsigned>(d)}};
  // Catches days the month lacks: "2025-02-30 10:00" has the right shape but gives nothing.
  if (!date.ok()) return std::nullopt;
  return LocalTime{sys_days{date}, h, min};
}

std::string clockText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
  return buf;
}

// The day of the opening as the reader says it, counted from today in Taiwan.
std::string dayText(const LocalTime& t, system_clock::time_point now) {
  // 17:00 UTC on the 1st is 01:00 on the 2nd in Taiwan, so the shift has to come before the floor.
  const sys_days today = floor<days>(now + hours(8));
  const auto ahead = (t.day - today).count();
  if (ahead <= 0) return "今天";
  if (ahead == 1) return "明天";
  // Seven days ahead falls on today's weekday again, so the date is used from there on.
  if (ahead < 7) {
    static constexpr std::array<const char*, 7> kWeekdays = {"週日", "週一", "週二", "週三",
                                                             "週四", "週五", "週六"};
    return kWeekdays[weekday{t.day}.c_encoding()];
  }
  const year_month_day date{t.day};
  return std::to_string(static_cast<unsigned>(date.month())) + "/" +
         std::to_string(static_cast<unsigned>(date.day()));
}

}  // namespace

std::optional<HoursStatus> hoursStatus(const services::StoreDetail& record,
                                       system_clock::time_point now) {
  if (!record.open_now) return std::nullopt;
  const bool open = *record.open_now == "open";
  if (!open && *record.open_now != "closed") return std::nullopt;
  const std::optional<LocalTime> next =
      record.next_change ? readLocal(*record.next_change) : std::nullopt;
  if (open) {
    if (!next) return HoursStatus{"（營業中）", true};
    // A closing more than a day away names its day.
    const auto closing = next->day + hours(next->hour - 8) + minutes(next->minute);
    // On Monday at 10:00, a closing on Tuesday at 02:00 is 16 hours away and shows only "02:00";
    // one on Wednesday at 20:00 is 58 hours away and shows "週三 20:00".
    const std::string day = closing - now > hours(24) ? dayText(*next, now) + " " : "";
    return HoursStatus{"（營業中，至 " + day + clockText(*next) + "）", true};
  }
  return HoursStatus{
      next ? "（休息中，" + dayText(*next, now) + " " + clockText(*next) + " 開）" : "（休息中）",
      false};
}

std::string checkedLine(const services::StoreDetail& record) {
  if (!record.checked_at || record.checked_at->empty()) return "資料尚未經過確認";
  return "資料確認於 " + *record.checked_at;
}

}  // namespace qinghe::screens
