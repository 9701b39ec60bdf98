#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace qinghe::server::hours {

// The words of an opening-hours or rest-day text, after full-width forms, dashes and the
// spellings of one word are brought together.
enum class Tok {
  Time,       // hour, minute and period
  Dash,       // - ~ 至 到: a range of times or weekdays
  Days,       // weekdays, `mask` bit 0 = Monday
  Closed,     // 公休, 店休, 休息, ...
  NoRest,     // 無休, 全年無休, 無
  AllDay,     // 24小時, 全天
  Alternate,  // 隔週, 單週, 雙週
  Monthly,    // 每月
  Ordinal,    // 第一、三個, 最後一個: `mask` bit n for the nth, bit 6 for the last
  MonthDay,   // 15日, 15號: `value` the day
  Irregular,  // 不定休, 國定假日, 春節, ...
};

enum class Period { None, Morning, Noon, Afternoon, Evening, Night };

struct Token {
  Tok kind = Tok::Dash;
  int mask = 0;
  int value = 0;   // MonthDay: the day; Time: the hour as written
  int minute = 0;  // Time
  Period period = Period::None;
};

// The tokens of `text` into `out`; false when it holds anything else (a word not known, a bare
// number, ill-formed UTF-8, more than kMaxTextBytes bytes).
bool tokenize(std::string_view text, std::vector<Token>& out);

inline constexpr std::size_t kMaxTextBytes = 600;

}  // namespace qinghe::server::hours
