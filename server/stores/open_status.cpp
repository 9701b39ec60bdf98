/*
 * Works out whether a store is open at one moment and when that next changes. The hours of
 * yesterday through fourteen days ahead become stretches of open or unknown time in Unix seconds,
 * and time that no stretch covers counts as closed. The state is looked up at the moment itself,
 * then at each later stretch edge until it differs.
 */
#include <algorithm>

#include "server/stores/opening_hours.h"

namespace qinghe::server {
namespace {

constexpr std::int64_t kTaiwanOffset = 8 * 3600;
constexpr std::int64_t kDaySeconds = 86400;
// How far ahead the next change is looked for.
constexpr int kDaysAhead = 14;

struct Stretch {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool open = false;  // else unknown
};

OpenState stateAt(const std::vector<Stretch>& stretches, std::int64_t t) {
  bool unknown = false;
  // Open wins over unknown where stretches overlap, as when a late night runs into a day of
  // unknown hours. Ends are exclusive.
  for (const Stretch& s : stretches) {
    if (t < s.start || t >= s.end) continue;
    if (s.open) return OpenState::Open;
    unknown = true;
  }
  return unknown ? OpenState::Unknown : OpenState::Closed;
}

}  // namespace

OpenStatus openStatus(const HoursReading& hours, const HoursReading& rest, std::int64_t unixTime) {
  const std::int64_t local = unixTime + kTaiwanOffset;
  // Rounds down for times before 1970 as well: local -1 gives -86400 / 86400 = -1, where plain
  // division would give 0.
  const std::int64_t today =
      local >= 0 ? local / kDaySeconds : (local - kDaySeconds + 1) / kDaySeconds;
  std::vector<Stretch> stretches;
  // Yesterday's hours may run past midnight into today.
  for (std::int64_t day = today - 1; day <= today + kDaysAhead; ++day) {
    const std::int64_t midnight = day * kDaySeconds - kTaiwanOffset;
    const DayHours h = hoursOnDay(hours, rest, day);
    if (!h) {
      stretches.push_back({midnight, midnight + kDaySeconds, false});
      continue;
    }
    for (const OpenSpan& span : *h)
      stretches.push_back({midnight + span.start * 60, midnight + span.end * 60, true});
  }
  OpenStatus status;
  status.state = stateAt(stretches, unixTime);
  if (status.state == OpenState::Unknown) return status;
  const std::int64_t horizon = (today + kDaysAhead) * kDaySeconds - kTaiwanOffset;
  std::vector<std::int64_t> edges;
  for (const Stretch& s : stretches)
    for (std::int64_t edge : {s.start, s.end})
      if (edge > unixTime && edge <= horizon) edges.push_back(edge);
  std::sort(edges.begin(), edges.end());
  for (std::int64_t edge : edges) {
    const OpenState next = stateAt(stretches, edge);
    // Adjoining spans meet without a change, as at midnight in a store open all day.
    if (next == status.state) continue;
    // A change to unknown ends the search with no time given.
    if (next != OpenState::Unknown) status.nextChange = edge;
    break;
  }
  return status;
}

OpenStatus openStatus(std::string_view hours, std::string_view holiday, std::int64_t unixTime) {
  return openStatus(readOpeningHours(hours), readRestDays(holiday), unixTime);
}

}  // namespace qinghe::server
