/*
 * Checks how free-form texts for a store's hours and rest days become weekly hours and rest rules,
 * and how those tell whether the store is open at a given moment. The reading tests flatten a
 * reading into one short line, so a table row is just a text beside its expected line. The status
 * test hands the raw texts and a Unix time straight to openStatus, with the times built from
 * Taiwan local dates. The last test joins random fragments to look for crashes.
 */
#include "server/stores/opening_hours.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

namespace qinghe::server {
namespace {

// Writes minutes since midnight as HH:MM. The hour is not wrapped at 24, so a span that runs past
// midnight stays visible: 1560 gives 26:00, not 02:00.
std::string clock(int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

// Keeps apart two states that are easy to merge: a day without a value is unknown and gives "?",
// while a day with an empty list of spans is known to be closed. The first test must stay first,
// as the list exists only when the day has a value.
std::string describeDay(const DayHours& d) {
  if (!d) return "?";
  if (d->empty()) return "closed";
  std::string out;
  for (const OpenSpan& s : *d) {
    if (!out.empty()) out += ",";
    out += clock(s.start) + "-" + clock(s.end);
  }
  return out;
}

// "unread", or the weekdays' hours ("all ..." when every day has the same, else "Mon .. | Tue
// .." for each day) and the rest rules after " + ".
std::string describe(const HoursReading& r) {
  // An unread text ends here, so whatever its days and rules hold plays no part in the comparison.
  if (!r.read) return "unread";
  static const char* kNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  std::string out;
  bool same = true;
  // Days are compared by their rendered text with Monday as the yardstick, so seven unknown days
  // count as the same and give "all ?".
  for (const DayHours& d : r.days)
    same &= describeDay(d) == describeDay(r.days[0]);
  if (same) {
    out = "all " + describeDay(r.days[0]);
  } else {
    for (int i = 0; i < 7; ++i) {
      if (i) out += " | ";
      out += std::string(kNames[i]) + " " + describeDay(r.days[static_cast<std::size_t>(i)]);
    }
  }
  // Rules are written in the order the reader stored them, so the tables fix that order too.
  for (const RestRule& rule : r.rest) {
    out += " + ";
    switch (rule.kind) {
      case RestRule::Kind::Weekly:
        // weekday indexes kNames unchecked, from 0 for Monday to 6 for Sunday.
        out += std::string("every ") + kNames[rule.weekday];
        break;
      case RestRule::Kind::EveryOtherWeek:
        out += std::string("other ") + kNames[rule.weekday];
        break;
      case RestRule::Kind::NthOfMonth:
        // The number is printed as stored with a plain "th": the first is "1th", and the last of
        // the month, stored as -1, is "-1th".
        out += std::to_string(rule.nth) + "th " + kNames[rule.weekday];
        break;
      case RestRule::Kind::DayOfMonth:
        out += "day " + std::to_string(rule.day);
        break;
      case RestRule::Kind::Irregular:
        out += "irregular";
        break;
    }
  }
  return out;
}

struct Case {
  const char* text;
  const char* reading;
};

// A text is read whole or not at all: 10:00-20:00 followed by a stray \xFF byte is unread, not
// hours with the rest ignored.
TEST(OpeningHours, ReadsTheHoursTexts) {
  // 18:00-02:00 ends the next day, so its end is 26:00, yet 11點-9點 and 10:00-10:00 are unread.
  // 週五至週一 wraps round the end of the week to Fri, Sat, Sun and Mon. A weekday named as a rest day
  // is closed and one left out is "?", while a rest day of some weeks only, such as 隔週一, leaves
  // the hours alone and becomes a rule.
  const Case cases[] = {
      {"10:30-20:00", "all 10:30-20:00"},
      {"10:30~20:00", "all 10:30-20:00"},
      {"１０：３０－２０：００", "all 10:30-20:00"},
      {"10:30～20:00", "all 10:30-20:00"},
      {"10:30─20:00", "all 10:30-20:00"},
      {"10:30 至 20:00", "all 10:30-20:00"},
      {"10:30到20:00", "all 10:30-20:00"},
      {"營業時間：10:30-20:00", "all 10:30-20:00"},
      {"11:00~14:00 17:00~21:00", "all 11:00-14:00,17:00-21:00"},
      {"午餐 11:00-14:00，晚餐 17:00-21:00", "all 11:00-14:00,17:00-21:00"},
      {"每天 06:00-13:30", "all 06:00-13:30"},
      {"1100-2100", "all 11:00-21:00"},
      {"24小時營業", "all 00:00-24:00"},
      {"24H", "all 00:00-24:00"},
      {"00:00-24:00", "all 00:00-24:00"},
      {"早上10點到晚上9點", "all 10:00-21:00"},
      {"上午十一點半至下午兩點", "all 11:30-14:00"},
      {"中午12點～晚上8點半", "all 12:00-20:30"},
      {"下午5點至9點", "all 17:00-21:00"},
      {"早上7點-下午1點", "all 07:00-13:00"},
      {"10點30分-20點", "all 10:30-20:00"},
      {"11am-9pm", "all 11:00-21:00"},
      {"7:00AM~2:00PM", "all 07:00-14:00"},
      {"18:00-02:00", "all 18:00-26:00"},
      {"晚上6點到凌晨2點", "all 18:00-26:00"},
      {"17:00-24:00", "all 17:00-24:00"},
      {"營業到午夜 18:00-午夜", "unread"},
      {"18:00至午夜", "all 18:00-24:00"},
      {"週一至週五 11:00-20:00，週六日 10:00-21:00",
       "Mon 11:00-20:00 | Tue 11:00-20:00 | Wed 11:00-20:00 | Thu 11:00-20:00 | Fri "
       "11:00-20:00 | Sat 10:00-21:00 | Sun 10:00-21:00"},
      {"星期一~星期五 08:00-14:00 星期六 08:00-12:00 星期日公休",
       "Mon 08:00-14:00 | Tue 08:00-14:00 | Wed 08:00-14:00 | Thu 08:00-14:00 | Fri "
       "08:00-14:00 | Sat 08:00-12:00 | Sun closed"},
      {"11:00-20:00 週一公休",
       "Mon closed | Tue 11:00-20:00 | Wed 11:00-20:00 | Thu 11:00-20:00 | Fri 11:00-20:00 | "
       "Sat 11:00-20:00 | Sun 11:00-20:00"},
      {"11:00-20:00（公休：週一、週二）",
       "Mon closed | Tue closed | Wed 11:00-20:00 | Thu 11:00-20:00 | Fri 11:00-20:00 | Sat "
       "11:00-20:00 | Sun 11:00-20:00"},
      {"週二至週日 11:00-14:00, 17:00-20:30",
       "Mon ? | Tue 11:00-14:00,17:00-20:30 | Wed 11:00-14:00,17:00-20:30 | Thu "
       "11:00-14:00,17:00-20:30 | Fri 11:00-14:00,17:00-20:30 | Sat 11:00-14:00,17:00-20:30 | "
       "Sun 11:00-14:00,17:00-20:30"},
      {"平日 11:00-20:00 假日 10:00-21:00",
       "Mon 11:00-20:00 | Tue 11:00-20:00 | Wed 11:00-20:00 | Thu 11:00-20:00 | Fri "
       "11:00-20:00 | Sat 10:00-21:00 | Sun 10:00-21:00"},
      {"週五至週一 17:00-23:00",
       "Mon 17:00-23:00 | Tue ? | Wed ? | Thu ? | Fri 17:00-23:00 | Sat 17:00-23:00 | Sun "
       "17:00-23:00"},
      {"週一、三、五 09:00-17:00",
       "Mon 09:00-17:00 | Tue ? | Wed 09:00-17:00 | Thu ? | Fri 09:00-17:00 | Sat ? | Sun ?"},
      {"禮拜一到禮拜六 10:00-19:00",
       "Mon 10:00-19:00 | Tue 10:00-19:00 | Wed 10:00-19:00 | Thu 10:00-19:00 | Fri "
       "10:00-19:00 | Sat 10:00-19:00 | Sun ?"},
      {"10:00-21:00 隔週一公休", "all 10:00-21:00 + other Mon"},
      {"10:00-21:00 全年無休", "all 10:00-21:00"},
      {"11:00-20:00，每月第一個週日公休", "all 11:00-20:00 + 1th Sun"},
      // Not sure of them: unknown, never a guess.
      {"", "unread"},
      {"   ", "unread"},
      {"未填寫", "unread"},
      {"依現場公告", "unread"},
      {"請來電洽詢", "unread"},
      {"06:00-售完為止", "unread"},
      {"10-20", "unread"},
      {"11點-9點", "unread"},
      {"10:00-10:00", "unread"},
      {"25:00-26:00", "unread"},
      {"10:75-20:00", "unread"},
      {"24:30-02:00", "unread"},
      {"10:00", "unread"},
      {"10:00-", "unread"},
      {"-20:00", "unread"},
      {"週一至週五", "unread"},
      {"早上", "unread"},
      {"早上13點-20:00", "unread"},
      {"暫停營業", "unread"},
      {"2026/01/01 10:00-20:00", "unread"},
      {"10:00-20:00 ; DROP TABLE stores; --", "unread"},
      {"<script>alert(1)</script>", "unread"},
      {"\xE5\x8F 10:00-20:00", "unread"},
      {"10:00-20:00\xFF", "unread"},
      {"週", "unread"},
      {"第", "unread"},
      {"99999999:00-10:00", "unread"},
      {"週八 10:00-20:00", "unread"},
      {"公休", "unread"},
      // More spans in a day than any store has.
      {"01:00-02:00 03:00-04:00 05:00-06:00 07:00-08:00 09:00-10:00 11:00-12:00 13:00-14:00",
       "unread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(readOpeningHours(c.text)), c.reading);
  }
}

// A rest day text carries no hours, so the seven days stay unknown and a good reading starts with
// "all ?". Unlike an empty hours text, an empty one here is read, as no rules. Items of a list
// share the words around them: 每月第1、3個星期三 gives two rules, the first and the third Wednesday.
// Lunar dates and national holidays become irregular.
TEST(OpeningHours, ReadsTheRestDayTexts) {
  const Case cases[] = {
      {"", "all ?"},
      {"週一", "all ? + every Mon"},
      {"每週一公休", "all ? + every Mon"},
      {"星期一、二", "all ? + every Mon + every Tue"},
      {"週一至週三店休", "all ? + every Mon + every Tue + every Wed"},
      {"週六日", "all ? + every Sat + every Sun"},
      {"公休：週日", "all ? + every Sun"},
      {"隔週星期一", "all ? + other Mon"},
      {"隔週一、二公休", "all ? + other Mon + other Tue"},
      {"每月第一個週日", "all ? + 1th Sun"},
      {"每月第1、3個星期三", "all ? + 1th Wed + 3th Wed"},
      {"每月最後一個週一", "all ? + -1th Mon"},
      {"週一及每月第二個週二", "all ? + every Mon + 2th Tue"},
      {"每月1日、15日", "all ? + day 1 + day 15"},
      {"無休", "all ?"},
      {"全年無休", "all ?"},
      {"無", "all ?"},
      {"不定休", "all ? + irregular"},
      {"國定假日公休", "all ? + irregular"},
      {"農曆初一、十五", "all ? + irregular"},
      {"週一、農曆初一", "all ? + every Mon + irregular"},
      {"公休", "unread"},
      {"看心情", "unread"},
      {"週日 10:00-14:00", "unread"},
      {"每月", "unread"},
      {"每月週一", "unread"},
      {"第六個週一", "unread"},
      {"每月32日", "unread"},
      {"隔週", "unread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(readRestDays(c.text)), c.reading);
  }
}

// Unix seconds of a Taiwan local time.
std::int64_t taipei(int y, unsigned m, unsigned d, int hour, int minute) {
  namespace c = std::chrono;
  const auto n = c::sys_days{c::year{y} / c::month{m} / c::day{d}}.time_since_epoch().count();
  // The cast makes the sum 64-bit. Eight hours come off because Taiwan is ahead of UTC: 1970-01-01
  // 08:00 gives 0 + 28800 - 28800 = 0.
  return static_cast<std::int64_t>(n) * 86400 + hour * 3600 + minute * 60 - 8 * 3600;
}

// The end of a span is already closed: at 20:00 sharp a store with 10:30-20:00 is closed until
// 10:30 the next day.
TEST(OpeningHours, TellsWhetherOpenAndWhenThatChanges) {
  // 2026-11-02 is a Monday; 2026-11-01 the first Sunday of November.
  struct StatusCase {
    const char* hours;
    const char* holiday;
    std::int64_t at;
    OpenState state;
    // Empty when no change can be told: the store never closes, its state is unknown, or an
    // unknown day comes before the next opening.
    std::optional<std::int64_t> next;
  };
  // A night belongs to the day it began on. With 18:00-02:00 and Wednesdays off, 01:00 on
  // Wednesday 2026-11-04 is still Tuesday's opening, and the next one is Thursday at 18:00. With
  // 24-hour opening and Mondays off, Tuesday runs on through the midnights until Monday 2026-11-09
  // at 00:00.
  const StatusCase cases[] = {
      {"10:30-20:00", "", taipei(2026, 11, 3, 12, 0), OpenState::Open, taipei(2026, 11, 3, 20, 0)},
      {"10:30-20:00", "", taipei(2026, 11, 3, 9, 0), OpenState::Closed,
       taipei(2026, 11, 3, 10, 30)},
      {"10:30-20:00", "", taipei(2026, 11, 3, 20, 0), OpenState::Closed,
       taipei(2026, 11, 4, 10, 30)},
      {"10:30-20:00", "週三", taipei(2026, 11, 3, 21, 0), OpenState::Closed,
       taipei(2026, 11, 5, 10, 30)},
      {"11:00~14:00 17:00~21:00", "", taipei(2026, 11, 3, 15, 0), OpenState::Closed,
       taipei(2026, 11, 3, 17, 0)},
      // Past midnight: yesterday's hours are still running.
      {"18:00-02:00", "", taipei(2026, 11, 4, 1, 0), OpenState::Open, taipei(2026, 11, 4, 2, 0)},
      {"18:00-02:00", "週三", taipei(2026, 11, 4, 1, 0), OpenState::Open,
       taipei(2026, 11, 4, 2, 0)},
      {"18:00-02:00", "週三", taipei(2026, 11, 4, 3, 0), OpenState::Closed,
       taipei(2026, 11, 5, 18, 0)},
      // Hours that join across midnight make one stretch.
      {"24小時營業", "", taipei(2026, 11, 3, 3, 0), OpenState::Open, std::nullopt},
      {"24小時營業", "週一", taipei(2026, 11, 3, 3, 0), OpenState::Open, taipei(2026, 11, 9, 0, 0)},
      // Every other Monday: unknown that day, and no change known before it.
      {"10:00-20:00", "隔週一", taipei(2026, 11, 2, 12, 0), OpenState::Unknown, std::nullopt},
      {"10:00-20:00", "隔週一", taipei(2026, 11, 1, 12, 0), OpenState::Open,
       taipei(2026, 11, 1, 20, 0)},
      {"10:00-20:00", "隔週一", taipei(2026, 11, 1, 21, 0), OpenState::Closed, std::nullopt},
      // The first Sunday of the month is a date that can be told.
      {"10:00-20:00", "每月第一個週日", taipei(2026, 11, 1, 12, 0), OpenState::Closed,
       taipei(2026, 11, 2, 10, 0)},
      {"10:00-20:00", "每月第一個週日", taipei(2026, 11, 8, 12, 0), OpenState::Open,
       taipei(2026, 11, 8, 20, 0)},
      {"10:00-20:00", "每月最後一個週一", taipei(2026, 11, 30, 12, 0), OpenState::Closed,
       taipei(2026, 12, 1, 10, 0)},
      {"10:00-20:00", "每月15日", taipei(2026, 11, 14, 21, 0), OpenState::Closed,
       taipei(2026, 11, 16, 10, 0)},
      // A weekday the hours leave out is unknown.
      {"週二至週日 11:00-20:00", "", taipei(2026, 11, 2, 12, 0), OpenState::Unknown, std::nullopt},
      {"週二至週日 11:00-20:00", "週一", taipei(2026, 11, 2, 12, 0), OpenState::Closed,
       taipei(2026, 11, 3, 11, 0)},
      {"週二至週日 11:00-20:00", "", taipei(2026, 11, 1, 21, 0), OpenState::Closed, std::nullopt},
      {"依現場公告", "", taipei(2026, 11, 3, 12, 0), OpenState::Unknown, std::nullopt},
      {"10:00-20:00", "看心情", taipei(2026, 11, 3, 12, 0), OpenState::Unknown, std::nullopt},
      {"10:00-20:00", "不定休", taipei(2026, 11, 3, 12, 0), OpenState::Unknown, std::nullopt},
      {"", "", taipei(2026, 11, 3, 12, 0), OpenState::Unknown, std::nullopt},
  };
  for (const StatusCase& c : cases) {
    // Several rows share the same hours, so the trace adds the rest days and the moment to tell
    // them apart.
    SCOPED_TRACE(std::string(c.hours) + " / " + c.holiday + " at " + std::to_string(c.at));
    const OpenStatus s = openStatus(c.hours, c.holiday, c.at);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.nextChange, c.next);
  }
}

// One text that cannot be read is enough to make the pair unreadable. An empty pair counts as
// readable, although readOpeningHours reports an empty text as unread.
TEST(OpeningHours, ReadableIsWhatTheConsoleQueues) {
  EXPECT_TRUE(hoursReadable("10:00-20:00", "週一"));
  EXPECT_TRUE(hoursReadable("", ""));
  EXPECT_FALSE(hoursReadable("依現場公告", ""));
  EXPECT_FALSE(hoursReadable("10:00-20:00", "看心情"));
}

TEST(OpeningHours, NoInputCrashesTheReader) {
  // The fixed seed brings up the same texts in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const std::string pieces[] = {
      "週", "一", "至",   "10",   ":",    "30", "-",  "點",   "半", "下午", "隔週", "每月", "第",
      "個", "日", "公休", "\xE5", "\x80", "、", "24", "小時", "am", "9999", "凌晨", "午夜", " "};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // From 0 to 11 pieces, so the empty text comes up too.
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i)
      text += pieces[rng() % std::size(pieces)];
    // The same text serves as hours and as rest days. The moment starts at 1.8 billion seconds and
    // may pass 6 billion, which needs the 64-bit sum.
    const auto s = openStatus(text, text, 1'800'000'000 + static_cast<std::int64_t>(rng()));
    // Random texts have no expected reading. Apart from surviving them, the one rule checked is
    // that an unknown state names no time of change.
    if (s.state == OpenState::Unknown) {
      EXPECT_FALSE(s.nextChange) << text;
    }
  }
  // A run of digits far beyond what an integer type can hold must be turned down.
  EXPECT_FALSE(readOpeningHours(std::string(100000, '1')).read);
}

}  // namespace
}  // namespace qinghe::server
