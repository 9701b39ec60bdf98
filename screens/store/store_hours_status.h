#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/records.h"

namespace qinghe::screens {

// The short status after the opening hours, from the record's `open_now` and `next_change`
// at `now`: "（營業中，至 20:00）" when open (with the day, as below, when the closing is more
// than a day away), "（休息中，今天 17:00 開）" when closed ("明天" for
// tomorrow, the weekday "週三" within the week, the date "11/20" beyond); without a next change
// "（營業中）" or "（休息中）". Nothing when unknown, absent or not understood. Dates are Taiwan's.
struct HoursStatus {
  std::string text;
  bool open = false;
};
std::optional<HoursStatus> hoursStatus(const services::StoreDetail& record,
                                       std::chrono::system_clock::time_point now);

// The page's last line: "資料確認於 " and `checked_at`, or "資料尚未經過確認" without one.
std::string checkedLine(const services::StoreDetail& record);

}  // namespace qinghe::screens
