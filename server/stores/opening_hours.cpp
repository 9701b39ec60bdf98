/*
 * Reads the free texts of hours and rest days into a table of weekday spans plus rest rules, and
 * works out from both what one day's hours are. A text becomes tokens, the tokens become clauses
 * that pair weekdays with what they get, and the clauses fill the table or the rules. A step that
 * meets something it can't place fails the whole text, which then counts as unread. For a single
 * day, a certain rest outranks doubt, and doubt outranks the spans of the table.
 */
#include "server/stores/opening_hours.h"

#include <chrono>

#include "server/stores/hours_tokens.h"

namespace qinghe::server {
namespace {

using hours::Period;
using hours::Tok;
using hours::Token;

constexpr int kDay = 24 * 60;
// The latest end past midnight read as hours past midnight rather than as a typo.
constexpr int kLatestNightEnd = 6 * 60;

// Weekdays, then what they get: times, a rest, or the rest's scope (every other week, a month).
struct Clause {
  // A mask with bit 0 for Monday; 0 means that no weekday was named.
  int days = 0;
  bool alternate = false;
  bool monthly = false;
  int ordinals = 0;
  std::array<int, 8> monthDays{};
  std::size_t monthDayCount = 0;
  DaySpans spans;
  bool closed = false;
  bool noRest = false;
  bool irregular = false;
  bool restNamedFirst = false;  // 公休：週一, the rest before its weekdays

  bool hasBody() const { return !spans.empty() || closed || noRest || irregular; }
  bool hasScope() const { return days || alternate || monthly || ordinals || monthDayCount; }
  bool empty() const { return !hasBody() && !hasScope(); }
};

// Minutes after midnight of an hour and minute written with a part of the day.
std::optional<int> minutesOf(int hour, int minute, Period p) {
  if (minute < 0 || minute > 59 || hour < 0) return std::nullopt;
  int h = hour;
  switch (p) {
    case Period::None:
      if (h > 24) return std::nullopt;
      break;
    case Period::Morning:
      if (h > 11) return std::nullopt;
      break;
    case Period::Noon:
      // Noon reaches from 11 to 2, so 1 becomes 13:00 while 11 and 12 stay as written.
      if (h == 12 || h == 11) break;
      if (h >= 1 && h <= 2) {
        h += 12;
        break;
      }
      return std::nullopt;
    case Period::Afternoon:
      if (h >= 1 && h <= 11)
        h += 12;
      else if (h < 12 || h > 23)
        return std::nullopt;
      break;
    case Period::Evening:
      // 12 becomes 24:00, which spanOf takes as an end but not as a start. Hours 1 to 4 stay in
      // the small hours, and 17 to 24 are already on the 24-hour clock.
      if (h >= 5 && h <= 11)
        h += 12;
      else if (h == 12)
        h = 24;
      else if (!(h >= 1 && h <= 4) && !(h >= 17 && h <= 24))
        return std::nullopt;
      break;
    case Period::Night:
      if (h == 12)
        h = 0;
      else if (h > 6)
        return std::nullopt;
      break;
  }
  // 24:00 is the end of the day; 24:30 is refused.
  if (h == 24 && minute != 0) return std::nullopt;
  return h * 60 + minute;
}

// The span of two times; an end written without a part of the day follows the start's
// afternoon or evening when that keeps it after the start.
std::optional<OpenSpan> spanOf(const Token& a, const Token& b) {
  const auto start = minutesOf(a.value, a.minute, a.period);
  auto end = minutesOf(b.value, b.minute, b.period);
  if (!start || !end || *start >= kDay) return std::nullopt;
  // Afternoon 2 to a bare 9 gives 14:00-21:00. Evening 10 to a bare 2 keeps its 02:00, since 14:00
  // is not after 22:00, and the step past midnight below takes it.
  if (b.period == Period::None && (a.period == Period::Afternoon || a.period == Period::Evening) &&
      b.value >= 1 && b.value <= 11) {
    const auto later = minutesOf(b.value, b.minute, Period::Afternoon);
    if (later && *later > *start) end = later;
  }
  int e = *end;
  // Equal times could mean no hours or a whole day, so they do not read.
  if (e == *start) return std::nullopt;
  // 22:00-02:00 becomes 1320 to 1560, while 20:00-08:00 is refused because 480 is past the limit
  // of 360.
  if (e < *start) {
    if (e > kLatestNightEnd) return std::nullopt;
    e += kDay;
  }
  return OpenSpan{*start, e};
}

// The weekdays from `a` to `b`, around the end of the week when b comes before a.
int dayRange(int a, int b) {
  int mask = 0;
  // Saturday to Tuesday (5 to 1) sets bits 5, 6, 0 and 1. The test comes after the bit is set, so
  // a equal to b gives that one day.
  for (int d = a;; d = (d + 1) % 7) {
    mask |= 1 << d;
    if (d == b) break;
  }
  return mask;
}

// The weekday of a mask with exactly one bit, else -1, so a group such as a weekend can't be an
// end of a range.
int singleDay(int mask) {
  for (int d = 0; d < 7; ++d)
    if (mask == 1 << d) return d;
  return -1;
}

// The clauses of the tokens into `out`; false when they do not read.
bool clausesOf(const std::vector<Token>& t, std::vector<Clause>& out) {
  out.clear();
  // Tokens gather in `cur`, and a token that can't belong to what is gathered closes it through
  // next() and starts a new clause. Tokens that fit nowhere fail the whole text.
  Clause cur;
  auto next = [&] {
    if (!cur.empty()) out.push_back(std::move(cur));
    cur = Clause{};
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    const Token& k = t[i];
    switch (k.kind) {
      case Tok::Days: {
        // Weekdays after a body begin a new clause, as in "11:00-20:00 週一公休", unless that body is
        // a rest still waiting for its weekdays. Without a body they add up.
        if (cur.hasBody() && !cur.restNamedFirst) next();
        int mask = k.mask;
        if (i + 2 < t.size() && t[i + 1].kind == Tok::Dash && t[i + 2].kind == Tok::Days) {
          const int a = singleDay(mask);
          const int b = singleDay(t[i + 2].mask);
          if (a < 0 || b < 0) return false;
          mask = dayRange(a, b);
          i += 2;
        }
        cur.days |= mask;
        break;
      }
      case Tok::Alternate:
      case Tok::Monthly:
        // The scope has to come before its weekdays, so weekdays already gathered belong to an
        // earlier clause.
        if (cur.hasBody() || cur.days) next();
        (k.kind == Tok::Alternate ? cur.alternate : cur.monthly) = true;
        break;
      case Tok::Ordinal:
        // A second ordinal opens its own clause, which then lacks the `monthly` flag; addRest
        // therefore does not ask for that flag beside ordinals.
        if (cur.hasBody() || cur.days || cur.ordinals) next();
        cur.ordinals = k.mask;
        break;
      case Tok::MonthDay:
        // A day of the month counts only straight after a monthly scope, before any weekday or
        // body.
        if (cur.hasBody() || cur.days || !cur.monthly || k.value < 1 || k.value > 31) return false;
        if (cur.monthDayCount == cur.monthDays.size()) return false;
        cur.monthDays[cur.monthDayCount++] = k.value;
        break;
      case Tok::Time: {
        // Times do not share a clause with a rest, but several spans in a row do, such as lunch
        // and dinner.
        if (cur.closed || cur.noRest || cur.irregular) next();
        if (i + 2 >= t.size() || t[i + 1].kind != Tok::Dash || t[i + 2].kind != Tok::Time)
          return false;
        const auto span = spanOf(k, t[i + 2]);
        if (!span) return false;
        if (!cur.spans.add(*span)) return false;
        i += 2;
        break;
      }
      case Tok::AllDay:
        if (cur.closed || cur.noRest || cur.irregular) next();
        if (!cur.spans.add({0, kDay})) return false;
        break;
      case Tok::Closed:
        if (!cur.spans.empty() || cur.noRest) next();
        // A rest named before its weekdays takes them.
        if (!cur.hasScope()) cur.restNamedFirst = true;
        cur.closed = true;
        break;
      case Tok::NoRest:
        if (cur.hasBody()) next();
        cur.noRest = true;
        break;
      case Tok::Irregular:
        // An irregular rest stands apart from any scope, so "週一公休、國定假日" keeps Monday as a rest of
        // its own.
        if (!cur.spans.empty() || cur.noRest || cur.hasScope()) next();
        cur.irregular = true;
        break;
      // The dashes of valid ranges are skipped with their ranges, so one met here joins nothing.
      case Tok::Dash:
        return false;
    }
  }
  next();
  return true;
}

void eachDay(int mask, auto&& f) {
  for (int d = 0; d < 7; ++d)
    if (mask & (1 << d)) f(d);
}

// The rest rules of a clause that names no times; false when it says something else.
bool addRest(const Clause& c, std::vector<RestRule>& rest) {
  if (!c.spans.empty()) return false;
  // Tested first because it makes every day unknown, whatever else the clause holds.
  if (c.irregular) {
    rest.push_back({RestRule::Kind::Irregular});
    return true;
  }
  // No rest adds no rule; it reads alone or with all seven weekdays, but a claim about only some
  // days is refused.
  if (c.noRest) return !c.hasScope() || (c.days == 0x7f && !c.alternate && !c.monthly);
  if (c.alternate) {
    if (!c.days || c.monthly || c.ordinals || c.monthDayCount) return false;
    eachDay(c.days, [&](int d) { rest.push_back({RestRule::Kind::EveryOtherWeek, d}); });
    return true;
  }
  if (c.ordinals) {
    if (!c.days || c.monthDayCount) return false;
    eachDay(c.days, [&](int d) {
      for (int n = 1; n <= 6; ++n)
        if (c.ordinals & (1 << n)) rest.push_back({RestRule::Kind::NthOfMonth, d, n == 6 ? -1 : n});
    });
    return true;
  }
  if (c.monthly) {
    if (c.days || !c.monthDayCount) return false;
    for (std::size_t i = 0; i < c.monthDayCount; ++i)
      rest.push_back({RestRule::Kind::DayOfMonth, 0, 0, c.monthDays[i]});
    return true;
  }
  if (!c.days || c.days == 0x7f) return false;  // a rest of every day says nothing
  // `closed` is not asked for here: in the rest-day text, a bare "週一" already means a rest.
  eachDay(c.days, [&](int d) { rest.push_back({RestRule::Kind::Weekly, d}); });
  return true;
}

// The clauses of `text`, in storage of this thread that the next call reuses; null when it does
// not read.
const std::vector<Clause>* clausesOfText(std::string_view text) {
  // The result points into this storage, so a caller must be done with it before the next call on
  // the same thread.
  thread_local std::vector<Token> tokens;
  thread_local std::vector<Clause> clauses;
  if (!hours::tokenize(text, tokens) || !clausesOf(tokens, clauses) || clauses.empty())
    return nullptr;
  return &clauses;
}

}  // namespace

HoursReading readOpeningHours(std::string_view text) {
  HoursReading r;
  const std::vector<Clause>* clauses = clausesOfText(text);
  // Each early return leaves `read` false, and rules already gathered in `rest` then count for
  // nothing.
  if (!clauses) return r;
  DaySpans everyDay;
  bool haveEveryDay = false;
  std::array<bool, 7> named{};
  std::array<bool, 7> closed{};
  std::array<DaySpans, 7> spans;
  for (const Clause& c : *clauses) {
    const bool plainDays = !c.alternate && !c.monthly && !c.ordinals && !c.monthDayCount;
    if (!c.spans.empty()) {
      if (!plainDays || c.closed) return r;
      // Spans without weekdays are the default for days that no other clause names.
      if (!c.days) {
        for (const OpenSpan& span : c.spans)
          if (!everyDay.add(span)) return r;
        haveEveryDay = true;
        continue;
      }
      bool fits = true;
      eachDay(c.days, [&](int d) {
        named[static_cast<std::size_t>(d)] = true;
        for (const OpenSpan& span : c.spans)
          fits &= spans[static_cast<std::size_t>(d)].add(span);
      });
      if (!fits) return r;
      continue;
    }
    // A plain weekly rest goes into the table instead of the rules, so that it marks its weekdays
    // as named.
    if (plainDays && c.closed && c.days && !c.noRest && !c.irregular) {
      eachDay(c.days, [&](int d) {
        named[static_cast<std::size_t>(d)] = true;
        closed[static_cast<std::size_t>(d)] = true;
      });
      continue;
    }
    if (plainDays && !c.closed && !c.noRest && !c.irregular) return r;  // weekdays alone
    if (!addRest(c, r.rest)) return r;
  }
  for (std::size_t d = 0; d < 7; ++d) {
    // A rest beats spans given for the same weekday, and named days do not mix with the default:
    // "11:00-20:00 週六 10:00-21:00" gives Saturday only 10:00-21:00. A day with neither stays
    // unknown.
    if (closed[d])
      r.days[d] = DaySpans{};
    else if (named[d])
      r.days[d] = spans[d];
    else if (haveEveryDay)
      r.days[d] = everyDay;
  }
  r.read = true;
  return r;
}

HoursReading readRestDays(std::string_view text) {
  HoursReading r;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    r.read = true;
    return r;
  }
  const std::vector<Clause>* clauses = clausesOfText(text);
  if (!clauses) return r;
  for (const Clause& c : *clauses)
    if (!addRest(c, r.rest)) {
      r.rest.clear();
      return r;
    }
  r.read = true;
  return r;
}

bool hoursReadable(std::string_view hours, std::string_view holiday) {
  // Blank hours are let through here because readOpeningHours leaves them unread.
  const bool noHours = hours.find_first_not_of(" \t\r\n") == std::string_view::npos;
  return (noHours || readOpeningHours(hours).read) && readRestDays(holiday).read;
}

DayHours hoursOnDay(const HoursReading& hours, const HoursReading& rest, std::int64_t dayNumber) {
  if (!hours.read || !rest.read) return std::nullopt;
  using namespace std::chrono;
  // Day 0 gives 10 % 7 = 3, Thursday. Adding 7 keeps days before 1970 from giving a negative
  // index: day -1 gives 9 % 7 = 2.
  const int weekday = static_cast<int>(((dayNumber % 7) + 7 + 3) % 7);  // 1970-01-01: Thursday
  const year_month_day date{sys_days{days{dayNumber}}};
  const int dom = static_cast<int>(static_cast<unsigned>(date.day()));
  const int monthDays = static_cast<int>(
      static_cast<unsigned>(year_month_day_last{date.year(), month_day_last{date.month()}}.day()));
  bool closed = false;
  bool unknown = !hours.days[static_cast<std::size_t>(weekday)];
  for (const auto* rules : {&hours.rest, &rest.rest})
    for (const RestRule& rule : *rules) {
      switch (rule.kind) {
        case RestRule::Kind::Weekly:
          closed |= rule.weekday == weekday;
          break;
        case RestRule::Kind::EveryOtherWeek:
          // Only the matching weekday becomes doubtful, since the text does not say which weeks
          // are meant.
          unknown |= rule.weekday == weekday;
          break;
        case RestRule::Kind::NthOfMonth:
          if (rule.weekday == weekday)
            closed |= rule.nth == -1 ? dom + 7 > monthDays : (dom - 1) / 7 + 1 == rule.nth;
          break;
        case RestRule::Kind::DayOfMonth:
          closed |= rule.day == dom;
          break;
        case RestRule::Kind::Irregular:
          unknown = true;
          break;
      }
    }
  // Closed comes before unknown: a rest that surely falls on this day holds even if its hours are
  // in doubt.
  if (closed) return DaySpans{};
  if (unknown) return std::nullopt;
  return hours.days[static_cast<std::size_t>(weekday)];
}

}  // namespace qinghe::server
