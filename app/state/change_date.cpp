#include "app/state/change_date.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "app/state/split.h"

namespace qinghe::app::changeDate {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digit runs longer than this are not read, so no sum below can overflow.
constexpr std::size_t kMaxDigits = 9;

// Reads the run of digits at `at` into `value` and moves `at` past it.
bool readNumber(std::string_view text, std::size_t& at, std::int64_t& value) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at]))
    ++at;
  if (at == start || at - start > kMaxDigits) return false;
  value = 0;
  for (std::size_t i = start; i < at; ++i)
    value = value * 10 + (text[i] - '0');
  return true;
}

// Matches digits "-" digits "-" digits " " digits ":" digits ":" digits at `at`.
bool matchDateTime(std::string_view text, std::size_t at, std::array<std::int64_t, 6>& fields) {
  static constexpr std::array<char, 5> kSeparators{'-', '-', ' ', ':', ':'};
  for (std::size_t field = 0; field < fields.size(); ++field) {
    if (!readNumber(text, at, fields[field])) return false;
    if (field < kSeparators.size()) {
      if (at >= text.size() || text[at] != kSeparators[field]) return false;
      ++at;
    }
  }
  return true;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Seconds since the epoch of the first date and time in `text`, read as UTC. Fields out
// of their range carry over (month 13 is January of the next year, second 60 the next
// minute).
std::optional<std::int64_t> readUtcSeconds(std::string_view text) {
  std::array<std::int64_t, 6> f{};
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A match that starts inside a run of digits also starts at the run's first digit.
    if (!isDigit(text[at]) || (at > 0 && isDigit(text[at - 1]))) continue;
    if (!matchDateTime(text, at, f)) continue;
    const std::int64_t months = f[1] - 1;
    const std::int64_t years = floorDiv(months, 12);
    const std::int64_t days = daysFromCivil(f[0] + years, months - years * 12 + 1, 1) + f[2] - 1;
    return days * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
  }
  return std::nullopt;
}

// Removes every ".000Z" in which "." stands for any one character.
std::string removeMilliseconds(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (at + 5 <= text.size() && text.substr(at + 1, 4) == "000Z") {
      at += 5;
    } else {
      out += text[at++];
    }
  }
  return out;
}

struct AgeRule {
  std::int64_t below;  // The rule holds for ages (seconds) below this.
  std::int64_t unit;   // Seconds in one unit.
  const char* singular;
  const char* plural;
};

constexpr std::int64_t kNoBound = std::numeric_limits<std::int64_t>::max();
constexpr std::array<AgeRule, 6> kAgeRules{{
    {3600, 60, " minute ago", " minutes ago"},
    {86400, 3600, " hour ago", " hours ago"},
    {604800, 86400, " day ago", " days ago"},
    {3024000, 604800, " week ago", " weeks ago"},
    {31104000, 2592000, " month ago", " months ago"},
    {kNoBound, 31104000, " year ago", " years ago"},
}};

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string padded(const std::string& number) {
  return number.size() == 1 ? "0" + number : number;
}

// P<days>D[T...] becomes PT<hours>H..., days counting 24 hours; other texts are
// returned as they are.
std::string foldDays(std::string_view duration) {
  if (duration.size() < 3 || duration[0] != 'P' || !isDigit(duration[1]))
    return std::string(duration);
  std::size_t at = 1;
  std::int64_t days = 0;
  if (!readNumber(duration, at, days) || at >= duration.size() || duration[at] != 'D') {
    return std::string(duration);
  }
  std::string_view time = duration.substr(at + 1);
  if (!time.empty() && time[0] != 'T') return std::string(duration);
  if (!time.empty()) time.remove_prefix(1);

  std::int64_t hours = 0;
  const std::size_t hourMark = time.find('H');
  if (hourMark != std::string_view::npos) {
    std::size_t digitsEnd = 0;
    if (!readNumber(time, digitsEnd, hours) || digitsEnd != hourMark) return std::string(duration);
    time.remove_prefix(hourMark + 1);
  } else if (days == 0) {
    return "PT" + std::string(time);
  }
  return "PT" + std::to_string(days * 24 + hours) + "H" + std::string(time);
}

}  // namespace

std::string comp(std::string_view stamp, std::chrono::system_clock::time_point now) {
  const std::vector<std::string> pieces = split(stamp, 'T');
  const std::string text =
      pieces.size() >= 2 ? pieces[0] + " " + removeMilliseconds(pieces[1]) : std::string(stamp);
  const std::optional<std::int64_t> then = readUtcSeconds(text);
  if (!then) return "";

  const std::int64_t nowSeconds =
      std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  const std::int64_t age = nowSeconds - *then;
  for (const AgeRule& rule : kAgeRules) {
    if (age >= rule.below) continue;
    const std::int64_t n = floorDiv(age, rule.unit);
    return std::to_string(n) + (n <= 1 ? rule.singular : rule.plural);
  }
  return "";  // Not reached: the last rule always holds.
}

std::string covertYTBTime(std::string_view duration) {
  std::string text = replaceAll(foldDays(duration), "PT", "");
  const bool hasH = text.find('H') != std::string::npos;
  const bool hasM = text.find('M') != std::string::npos;
  const bool hasS = text.find('S') != std::string::npos;
  text = replaceAll(replaceAll(replaceAll(std::move(text), "H", ":"), "M", ":"), "S", "");
  const std::vector<std::string> pieces = split(text, ':');
  const auto piece = [&pieces](std::size_t position) {
    return position <= pieces.size() ? pieces[position - 1] : std::string();
  };

  if (hasH && hasM && hasS) return piece(1) + ":" + padded(piece(2)) + ":" + padded(piece(3));
  if (hasH && hasM) return piece(1) + ":" + padded(piece(2)) + ":00";
  if (hasH && hasS) return piece(1) + ":00:" + padded(piece(2));
  if (hasM && hasS) return piece(1) + ":" + padded(piece(2));
  if (hasH) return piece(1) + ":00:00";
  if (hasM) return padded(piece(1)) + ":00";
  if (hasS) return "0:" + padded(piece(1));
  return "";
}

}  // namespace qinghe::app::changeDate
