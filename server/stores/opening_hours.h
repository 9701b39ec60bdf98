#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qinghe::server {

// Opening hours and rest days of a store, read from the free texts of its `banking_hours` and
// `holiday` fields. Times are Taiwan time (UTC+8, no daylight saving); weekdays count from
// Monday = 0 to Sunday = 6. Whatever the reader is not sure of stays unknown: it never guesses.

// Minutes after a day's midnight; `end` passes 24 * 60 for hours past midnight.
struct OpenSpan {
  int start = 0;
  int end = 0;
  friend bool operator==(const OpenSpan&, const OpenSpan&) = default;
};

// The opening spans of one day, at most kMaxSpans, in the order written.
class DaySpans {
 public:
  static constexpr std::size_t kMaxSpans = 6;
  // False when the day has kMaxSpans already.
  bool add(OpenSpan span) {
    if (count_ == kMaxSpans) return false;
    spans_[count_++] = span;
    return true;
  }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const OpenSpan* begin() const { return spans_.data(); }
  const OpenSpan* end() const { return spans_.data() + count_; }

 private:
  std::array<OpenSpan, kMaxSpans> spans_{};
  std::size_t count_ = 0;
};

// One weekday's opening spans (empty: closed that day); nullopt when unknown.
using DayHours = std::optional<DaySpans>;

// A day the store rests beside its weekly hours.
struct RestRule {
  enum class Kind {
    Weekly,          // every `weekday`
    EveryOtherWeek,  // every other `weekday`: which weeks is not known, so that weekday is unknown
    NthOfMonth,      // the `nth` (1 to 5, -1 for the last) `weekday` of each month
    DayOfMonth,      // day `day` of each month
    Irregular,  // closes on days no rule gives (不定休, national holidays): every day unknown
  };
  Kind kind = Kind::Weekly;
  int weekday = 0;
  int nth = 0;
  int day = 0;
  friend bool operator==(const RestRule&, const RestRule&) = default;
};

// What one field says. When `read` is false nothing of it counts: every day is unknown.
struct HoursReading {
  bool read = false;
  std::array<DayHours, 7> days;  // from the hours field; all nullopt from the rest-day field
  std::vector<RestRule> rest;
};

// The `banking_hours` text: "10:30-20:00", "週一至週五 11:00-20:00，週六日 10:00-21:00",
// "24小時營業", "早上10點到晚上9點", "11:00-20:00 週一公休", ... A weekday no clause names takes
// the hours given without weekdays, else stays unknown. Hours past midnight end after 24:00 (at
// most 06:00 the next day; a later end before the start is refused as a likely typo). A day of
// more than DaySpans::kMaxSpans spans does not read.
HoursReading readOpeningHours(std::string_view text);

// The `holiday` text: "週一", "每週一、二公休", "隔週星期一", "每月第一個週日", "每月1日、15日",
// "全年無休", "不定休", ... "" reads as no rest day beside the hours.
HoursReading readRestDays(std::string_view text);

// Whether the texts are read; "" hours are not filled in rather than unreadable.
bool hoursReadable(std::string_view hours, std::string_view holiday);

// The hours of the day `dayNumber` (days since 1970-01-01 in Taiwan time) by both readings:
// unknown when the hours of its weekday are unknown or a rule makes it unknown; a rest rule that
// falls on it closes it.
DayHours hoursOnDay(const HoursReading& hours, const HoursReading& rest, std::int64_t dayNumber);

enum class OpenState { Open, Closed, Unknown };

struct OpenStatus {
  OpenState state = OpenState::Unknown;
  // Unix seconds of the next opening (when closed) or closing (when open), when known within the
  // next two weeks.
  std::optional<std::int64_t> nextChange;
  friend bool operator==(const OpenStatus&, const OpenStatus&) = default;
};

// Whether the store is open at `unixTime` by its two texts, and when that next changes.
OpenStatus openStatus(std::string_view hours, std::string_view holiday, std::int64_t unixTime);
OpenStatus openStatus(const HoursReading& hours, const HoursReading& rest, std::int64_t unixTime);

}  // namespace qinghe::server
