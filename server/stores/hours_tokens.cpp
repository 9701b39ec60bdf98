/*
 * Splits text about opening hours and rest days into tokens such as day sets, times, dashes and
 * closed marks. tokenize decodes and folds the UTF-8, then a Reader walks the code points once
 * from left to right, matching known words first and numbers after them. It carries two things
 * from one step to the next: whether a bare weekday character may follow, and a part of the day
 * waiting for its time. Anything it can't read makes the whole text fail, so a caller never gets a
 * partial reading as a success.
 */
#include "server/stores/hours_tokens.h"

#include <algorithm>
#include <array>
#include <string>

namespace qinghe::server::hours {
namespace {

// What a known word stands for.
enum class Word { Skip, Sep, Dash, Token, Period, WeekdayPrefix, Midnight };

// `tok` and `mask` matter only for Word::Token and `period` only for Word::Period. The text is a
// view, so it must point at a literal or something else that lives as long as the table.
struct Keyword {
  std::u32string_view text;
  Word word;
  Tok tok = Tok::Dash;
  int mask = 0;
  Period period = Period::None;
};

// Bit 0 is Monday and bit 6 Sunday, as in weekdayOf: 0x1f is Monday to Friday, 0x60 Saturday and
// Sunday.
constexpr int kEveryDay = 0x7f;
constexpr int kWeekdays = 0x1f;
constexpr int kWeekend = 0x60;

// Words longer than one character, and the characters that are words of their own.
const std::vector<Keyword>& keywords() {
  static const std::vector<Keyword> sorted = [] {
    // Entries may stand in any order, as they are sorted below. They are compared with text that
    // decode has folded, so Latin letters must be lower case.
    std::vector<Keyword> k = {
        // Labels and filler that say nothing of the hours.
        {U"營業時間", Word::Skip},
        {U"营业时间", Word::Skip},
        {U"營業時段", Word::Skip},
        {U"營業中", Word::Skip},
        {U"營業", Word::Skip},
        {U"营业", Word::Skip},
        {U"時間", Word::Skip},
        {U"時段", Word::Skip},
        {U"開放", Word::Skip},
        {U"開店", Word::Skip},
        {U"供餐", Word::Skip},
        {U"用餐", Word::Skip},
        {U"內用", Word::Skip},
        {U"早午餐", Word::Skip},
        {U"早餐", Word::Skip},
        {U"午餐", Word::Skip},
        {U"晚餐", Word::Skip},
        {U"午市", Word::Skip},
        {U"晚市", Word::Skip},
        {U"每週", Word::WeekdayPrefix},
        {U"每周", Word::WeekdayPrefix},
        {U"每星期", Word::WeekdayPrefix},
        {U"固定", Word::Skip},
        {U"照常", Word::Skip},
        {U"正常", Word::Skip},
        {U"各", Word::Skip},
        {U"的", Word::Skip},
        {U"為", Word::Skip},
        {U"皆", Word::Skip},
        {U"都", Word::Skip},
        {U"起", Word::Skip},
        {U"是", Word::Skip},
        {U"止", Word::Skip},
        // Separators and ranges.
        {U"、", Word::Sep},
        {U"，", Word::Sep},
        {U"；", Word::Sep},
        {U"。", Word::Sep},
        {U"（", Word::Sep},
        {U"）", Word::Sep},
        {U"【", Word::Sep},
        {U"】", Word::Sep},
        {U"「", Word::Sep},
        {U"」", Word::Sep},
        {U"及", Word::Sep},
        {U"和", Word::Sep},
        {U"與", Word::Sep},
        {U"至", Word::Dash},
        {U"到", Word::Dash},
        {U"～", Word::Dash},
        {U"〜", Word::Dash},
        {U"─", Word::Dash},
        {U"—", Word::Dash},
        {U"–", Word::Dash},
        {U"－", Word::Dash},
        {U"‐", Word::Dash},
        {U"━", Word::Dash},
        // Weekdays.
        {U"星期", Word::WeekdayPrefix},
        {U"禮拜", Word::WeekdayPrefix},
        {U"礼拜", Word::WeekdayPrefix},
        {U"週", Word::WeekdayPrefix},
        {U"周", Word::WeekdayPrefix},
        {U"週末", Word::Token, Tok::Days, kWeekend},
        {U"周末", Word::Token, Tok::Days, kWeekend},
        {U"例假日", Word::Token, Tok::Days, kWeekend},
        {U"假日", Word::Token, Tok::Days, kWeekend},
        {U"平日", Word::Token, Tok::Days, kWeekdays},
        {U"每天", Word::Token, Tok::Days, kEveryDay},
        {U"每日", Word::Token, Tok::Days, kEveryDay},
        {U"天天", Word::Token, Tok::Days, kEveryDay},
        {U"全年", Word::Token, Tok::Days, kEveryDay},
        {U"全週", Word::Token, Tok::Days, kEveryDay},
        {U"全周", Word::Token, Tok::Days, kEveryDay},
        // Rest.
        {U"公休日", Word::Token, Tok::Closed},
        {U"公休", Word::Token, Tok::Closed},
        {U"店休", Word::Token, Tok::Closed},
        {U"休息日", Word::Token, Tok::Closed},
        {U"休息", Word::Token, Tok::Closed},
        {U"休館", Word::Token, Tok::Closed},
        {U"休假", Word::Token, Tok::Closed},
        {U"定休", Word::Token, Tok::Closed},
        {U"休業", Word::Token, Tok::Closed},
        {U"不營業", Word::Token, Tok::Closed},
        {U"休", Word::Token, Tok::Closed},
        {U"全年無休", Word::Token, Tok::NoRest},
        {U"無休", Word::Token, Tok::NoRest},
        {U"無公休", Word::Token, Tok::NoRest},
        {U"沒有公休", Word::Token, Tok::NoRest},
        {U"不休", Word::Token, Tok::NoRest},
        {U"無", Word::Token, Tok::NoRest},
        {U"全天", Word::Token, Tok::AllDay},
        {U"全日", Word::Token, Tok::AllDay},
        {U"24小時", Word::Token, Tok::AllDay},
        {U"24hrs", Word::Token, Tok::AllDay},
        {U"24hr", Word::Token, Tok::AllDay},
        {U"24h", Word::Token, Tok::AllDay},
        {U"隔週", Word::Token, Tok::Alternate},
        {U"隔周", Word::Token, Tok::Alternate},
        {U"隔一週", Word::Token, Tok::Alternate},
        {U"每隔一週", Word::Token, Tok::Alternate},
        {U"每兩週", Word::Token, Tok::Alternate},
        {U"單週", Word::Token, Tok::Alternate},
        {U"雙週", Word::Token, Tok::Alternate},
        {U"每月", Word::Token, Tok::Monthly},
        {U"每個月", Word::Token, Tok::Monthly},
        {U"最後一個", Word::Token, Tok::Ordinal, 1 << 6},
        {U"最後一", Word::Token, Tok::Ordinal, 1 << 6},
        {U"不定休", Word::Token, Tok::Irregular},
        {U"不定期", Word::Token, Tok::Irregular},
        {U"不固定", Word::Token, Tok::Irregular},
        {U"無固定", Word::Token, Tok::Irregular},
        {U"不一定", Word::Token, Tok::Irregular},
        {U"國定假日", Word::Token, Tok::Irregular},
        {U"國定", Word::Token, Tok::Irregular},
        {U"春節", Word::Token, Tok::Irregular},
        {U"過年", Word::Token, Tok::Irregular},
        {U"農曆", Word::Token, Tok::Irregular},
        {U"除夕", Word::Token, Tok::Irregular},
        {U"連假", Word::Token, Tok::Irregular},
        {U"另行公告", Word::Token, Tok::Irregular},
        {U"臨時", Word::Token, Tok::Irregular},
        // Parts of the day.
        {U"早上", Word::Period, Tok::Time, 0, Period::Morning},
        {U"上午", Word::Period, Tok::Time, 0, Period::Morning},
        {U"清晨", Word::Period, Tok::Time, 0, Period::Morning},
        {U"早晨", Word::Period, Tok::Time, 0, Period::Morning},
        {U"早", Word::Period, Tok::Time, 0, Period::Morning},
        {U"中午", Word::Period, Tok::Time, 0, Period::Noon},
        {U"下午", Word::Period, Tok::Time, 0, Period::Afternoon},
        {U"午後", Word::Period, Tok::Time, 0, Period::Afternoon},
        {U"傍晚", Word::Period, Tok::Time, 0, Period::Afternoon},
        {U"晚上", Word::Period, Tok::Time, 0, Period::Evening},
        {U"晚間", Word::Period, Tok::Time, 0, Period::Evening},
        {U"夜間", Word::Period, Tok::Time, 0, Period::Evening},
        {U"夜晚", Word::Period, Tok::Time, 0, Period::Evening},
        {U"晚", Word::Period, Tok::Time, 0, Period::Evening},
        {U"凌晨", Word::Period, Tok::Time, 0, Period::Night},
        {U"半夜", Word::Period, Tok::Time, 0, Period::Night},
        {U"深夜", Word::Period, Tok::Time, 0, Period::Night},
        {U"午夜", Word::Midnight},
    };
    // Groups words by first character, as the binary search in keywordAt needs, with longer ones
    // first in a group. Otherwise 週 would be taken from 週末, and 末, being no weekday, would fail
    // the text.
    std::stable_sort(k.begin(), k.end(), [](const Keyword& a, const Keyword& b) {
      if (a.text[0] != b.text[0]) return a.text[0] < b.text[0];
      return a.text.size() > b.text.size();
    });
    return k;
  }();
  return sorted;
}

// The longest keyword at `at`, or null.
const Keyword* keywordAt(std::u32string_view at) {
  // `at` must not be empty, since its first character is read below.
  const auto& k = keywords();
  // The first characters of the keywords, in their order, searched without reaching their texts.
  static const std::vector<char32_t> firsts = [&k] {
    std::vector<char32_t> f;
    for (const Keyword& kw : k)
      f.push_back(kw.text[0]);
    return f;
  }();
  // firsts[i] belongs to k[i]. The loop walks the words that share the first character, and the
  // first match is the longest one because of the sort.
  const auto first = std::lower_bound(firsts.begin(), firsts.end(), at[0]);
  for (auto i = static_cast<std::size_t>(first - firsts.begin());
       i < firsts.size() && firsts[i] == at[0]; ++i)
    if (at.starts_with(k[i].text)) return &k[i];
  return nullptr;
}

// Decodes well-formed UTF-8 into code points, folding full-width ASCII, the ideographic space
// and upper-case letters; false when ill-formed.
bool decode(std::string_view s, std::u32string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    int extra = 0;
    // The lead byte gives the length. C0, C1 and anything above F4 start no well-formed sequence,
    // and 80 to BF can't come first.
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F;
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      extra = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // i + extra is the index of the last byte of the sequence, so this refuses one cut off by the
    // end of the text before it is read.
    if (i + static_cast<std::size_t>(extra) >= s.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF. Two-byte forms need no check,
    // as their lead starts at C2.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += static_cast<std::size_t>(extra) + 1;
    // Has to come before the lower-casing: Ａ (U+FF21) becomes A and then a. The same shift turns １
    // into 1, ： into : and ～ into ~, so the reader meets only the ASCII forms.
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;  // full-width ASCII
    if (cp == 0x3000) cp = ' ';
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    out.push_back(cp);
  }
  return true;
}

bool isDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

// The value of a Chinese numeral of 0 to 99 at the start of `s`, and its length.
int chineseDigit(char32_t c) {
  // 十 gives 10, which number() uses as a multiplier and not as a digit; -1 means no numeral.
  switch (c) {
    case U'零':
    case U'〇':
      return 0;
    case U'一':
      return 1;
    case U'二':
    case U'兩':
      return 2;
    case U'三':
      return 3;
    case U'四':
      return 4;
    case U'五':
      return 5;
    case U'六':
      return 6;
    case U'七':
      return 7;
    case U'八':
      return 8;
    case U'九':
      return 9;
    case U'十':
      return 10;
    default:
      return -1;
  }
}

// Reads a number (ASCII digits, at most 4, or a Chinese numeral up to 99) at `i`.
std::optional<int> number(std::u32string_view s, std::size_t& i) {
  // On success `i` is just past the number. After a failure it may have moved within ASCII digits,
  // so callers give up then instead of trying another reading.
  if (i < s.size() && isDigit(s[i])) {
    int v = 0;
    std::size_t n = 0;
    while (i < s.size() && isDigit(s[i])) {
      if (++n > 4) return std::nullopt;
      v = v * 10 + static_cast<int>(s[i] - '0');
      ++i;
    }
    return v;
  }
  // 十, 十一, 二十, 二十三, 三, 零
  std::size_t j = i;
  int v = 0;
  int digits = 0;
  bool ten = false;
  // Three characters are the longest form: 二十三 goes 2, then 20, then 23. A leading 十 counts as one
  // ten, so 十一 is 11.
  while (j < s.size() && digits < 3) {
    const int d = chineseDigit(s[j]);
    if (d < 0) break;
    if (d == 10) {
      if (ten) return std::nullopt;
      ten = true;
      v = (v == 0 ? 1 : v) * 10;
    } else {
      // 二三 has no 十 and is refused rather than added up to 5.
      if (digits > 0 && !ten) return std::nullopt;
      v += d;
    }
    ++digits;
    ++j;
  }
  if (digits == 0) return std::nullopt;
  i = j;
  return v;
}

// The result is a bit position in the day mask, Monday 0 to Sunday 6. 日 also marks a day of the
// month, but numberWord deals with that after a number.
int weekdayOf(char32_t c) {
  switch (c) {
    case U'一':
      return 0;
    case U'二':
      return 1;
    case U'三':
      return 2;
    case U'四':
      return 3;
    case U'五':
      return 4;
    case U'六':
      return 5;
    case U'日':
    case U'天':
    case U'七':
      return 6;
    default:
      return -1;
  }
}

bool isHourMark(char32_t c) {
  return c == U'點' || c == U'点' || c == U'時' || c == U'时';
}

// A colon or dot gets here only when it stands alone: numberWord takes the colon of 11:30 and
// meridiem the dots of a.m.
bool isSeparator(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';' || c == '/' ||
         c == '|' || c == '(' || c == ')' || c == '[' || c == ']' || c == '&' || c == '+' ||
         c == '.' || c == ':' || c == '*' || c == '#' || c == '"' || c == '\'';
}

// An "am" or "pm" at `i`, which it passes.
Period meridiem(std::u32string_view s, std::size_t& i) {
  // Expects lower case, which decode has seen to. `i` moves only when a marker is found.
  if (i >= s.size() || (s[i] != 'a' && s[i] != 'p')) return Period::None;
  auto at = s.substr(i);
  for (std::u32string_view am : {U"a.m.", U"am"})
    if (at.starts_with(am)) {
      i += am.size();
      return Period::Morning;
    }
  for (std::u32string_view pm : {U"p.m.", U"pm"})
    if (at.starts_with(pm)) {
      i += pm.size();
      return Period::Afternoon;
    }
  return Period::None;
}

// Reads one text once: neither the position nor the state is reset, so each text needs a new
// Reader. The viewed characters must outlive it.
class Reader {
 public:
  explicit Reader(std::u32string_view s) : s_(s) {}

  bool read(std::vector<Token>& out) {
    // When this returns false, `out` may hold the tokens read before the failure.
    out.clear();
    while (i_ < s_.size()) {
      if (!step(out)) return false;
    }
    return period_ == Period::None;  // else a part of the day with no time
  }

 private:
  bool step(std::vector<Token>& out) {
    const char32_t c = s_[i_];
    // Bare weekdays continue a list or range of weekdays: 週一至五, 週六日, 星期一、三.
    if (dayContext_ && weekdayOf(c) >= 0 &&
        !(i_ + 1 < s_.size() && (isHourMark(s_[i_ + 1]) || s_[i_ + 1] == U'個'))) {
      out.push_back({Tok::Days, 1 << weekdayOf(c)});
      ++i_;
      return true;
    }
    if (isSeparator(c)) {
      // Blanks and colons end a list of weekdays, while commas, slashes and brackets keep it open:
      // 週一/三 is two days, but in 週一 三 the 三 is a bare number and fails.
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':') dayContext_ = false;
      ++i_;
      return true;
    }
    // dayContext_ is left alone here and for "to", so the 五 of 週一-五 still reads as Friday.
    if (c == '-' || c == '~') {
      out.push_back({Tok::Dash});
      ++i_;
      return true;
    }
    if (c == 't' && s_.substr(i_).starts_with(U"to")) {
      out.push_back({Tok::Dash});
      i_ += 2;
      return true;
    }
    // Of the digits, only 2 starts a keyword (24小時).
    if (isDigit(c) && c != '2') return numberWord(out);
    if (const Keyword* k = keywordAt(s_.substr(i_))) return word(*k, out);
    if (c == U'第') return ordinal(out);
    if (isDigit(c) || chineseDigit(c) >= 0) return numberWord(out);
    if (meridiem(s_, i_) != Period::None) return false;  // "pm" before its number: not read
    return false;
  }

  bool word(const Keyword& k, std::vector<Token>& out) {
    // Moved first, so that the cases below look at what follows the word.
    i_ += k.text.size();
    // Separators and dashes keep a list of days open; other words close it, and the cases for days
    // and alternate weeks open it again.
    const bool keepsDays = k.word == Word::Sep || k.word == Word::Dash;
    if (!keepsDays) dayContext_ = false;
    switch (k.word) {
      case Word::Skip:
      case Word::Sep:
        return true;
      case Word::Dash:
        out.push_back({Tok::Dash});
        return true;
      case Word::Token:
        out.push_back({k.tok, k.mask});
        // Lunar dates (農曆初一、十五) are not told apart from one another.
        if (k.text == U"農曆")
          while (i_ < s_.size() &&
                 std::u32string_view(U"初一二三四五六七八九十廿、及和日號每月").find(s_[i_]) !=
                     std::u32string_view::npos)
            ++i_;
        // 隔週 has already taken the 週 of 隔週三, so 三 must be accepted as a bare weekday.
        if (k.tok == Tok::Days || k.tok == Tok::Alternate) dayContext_ = true;
        return true;
      case Word::Period:
        // Only one part of the day can wait for a time; a second before any time, as in 早上下午, is
        // refused.
        if (period_ != Period::None) return false;
        period_ = k.period;
        return true;
      case Word::Midnight:
        // Before a number the word only sets the part of the day, so 午夜12點 gives hour 12 with
        // Evening. Alone it is a time itself, hour 24.
        if (i_ < s_.size() && (isDigit(s_[i_]) || chineseDigit(s_[i_]) >= 0)) {
          period_ = Period::Evening;  // 午夜12點
          return true;
        }
        out.push_back({Tok::Time, 0, 24, 0, Period::None});
        return true;
      case Word::WeekdayPrefix: {
        // The prefix says nothing by itself: 週三 gives the mask 1 << 2, while 週 at the end or
        // before another word fails.
        if (i_ >= s_.size()) return false;
        const int d = weekdayOf(s_[i_]);
        if (d < 0) return false;
        ++i_;
        out.push_back({Tok::Days, 1 << d});
        dayContext_ = true;
        return true;
      }
    }
    return false;
  }

  // 第一個, 第1、3個, 第二個星期
  bool ordinal(std::vector<Token>& out) {
    ++i_;
    int mask = 0;
    while (true) {
      auto n = number(s_, i_);
      // A weekday comes at most five times in a month. Bits 1 to 5 are used here, which leaves bit
      // 6 to the keyword 最後一個.
      if (!n || *n < 1 || *n > 5) return false;
      // 第1、3個 gives 2 | 8 = 10. The numbers share one 第, so 第一、第三個 fails at the second 第.
      mask |= 1 << *n;
      if (i_ < s_.size() && (s_[i_] == U'、' || s_[i_] == ',' || s_[i_] == U'，' ||
                             s_[i_] == U'及' || s_[i_] == U'和')) {
        ++i_;
        continue;
      }
      break;
    }
    // 個 is required, which keeps other uses of 第 from being read as a week of the month.
    if (i_ >= s_.size() || (s_[i_] != U'個' && s_[i_] != U'个')) return false;
    ++i_;
    out.push_back({Tok::Ordinal, mask});
    dayContext_ = false;
    return true;
  }

  bool numberWord(std::vector<Token>& out) {
    // The start is kept because the count of digits matters below: 0930 is a time by its four
    // digits, though its value is only 930.
    const std::size_t start = i_;
    const bool ascii = isDigit(s_[i_]);
    auto n = number(s_, i_);
    if (!n) return false;
    dayContext_ = false;
    const std::size_t digits = i_ - start;
    int hour = *n;
    int minute = 0;
    // Minutes need exactly two digits, so 11:30 is read and 11:3 is refused.
    if (ascii && i_ + 1 < s_.size() && s_[i_] == ':' && isDigit(s_[i_ + 1])) {
      if (digits > 2) return false;
      ++i_;
      const std::size_t m0 = i_;
      auto m = number(s_, i_);
      if (!m || i_ - m0 != 2) return false;
      minute = *m;
      if (i_ < s_.size() && s_[i_] == U'分') ++i_;
    } else if (i_ < s_.size() && isHourMark(s_[i_])) {
      ++i_;
      if (i_ < s_.size() && s_[i_] == U'半') {
        ++i_;
        // 十點半 is 10:30. With no minutes after the mark, as in 十點, the minute stays 0.
        minute = 30;
      } else if (i_ < s_.size() && (isDigit(s_[i_]) || chineseDigit(s_[i_]) >= 0)) {
        std::size_t j = i_;
        auto m = number(s_, j);
        // Minutes after an hour mark must end in 分: 十點三十分 is read and 十點三十 refused.
        if (!m || j >= s_.size() || s_[j] != U'分') return false;
        i_ = j + 1;
        minute = *m;
      }
    } else if (i_ < s_.size() && (s_[i_] == U'日' || s_[i_] == U'號' || s_[i_] == U'号')) {
      ++i_;
      // A date can't take a part of the day, so 下午15號 fails. Otherwise the day travels in the
      // token's hour place.
      if (period_ != Period::None) return false;
      out.push_back({Tok::MonthDay, 0, hour});
      return true;
    } else if (ascii && digits == 4) {
      // 1130 splits into 11 and 30.
      minute = hour % 100;
      hour /= 100;
    } else if (!ascii || meridiemAhead() == Period::None) {
      return false;  // a bare number
    }
    // Taken and cleared, so a part of the day applies to one time only: in 下午2點-5點 the 5 comes out
    // with Period::None.
    Period p = period_;
    period_ = Period::None;
    if (ascii) {
      const Period after = meridiem(s_, i_);
      if (after != Period::None) {
        // A time takes its part of the day from one side, so 下午2:00pm is refused even though the
        // two agree.
        if (p != Period::None) return false;
        p = after;
      }
    }
    out.push_back({Tok::Time, 0, hour, minute, p});
    return true;
  }

  // Works on a copy of the position, so numberWord can still pass the marker itself.
  Period meridiemAhead() const {
    std::size_t j = i_;
    return meridiem(s_, j);
  }

  std::u32string_view s_;
  std::size_t i_ = 0;
  // True while a bare 一 to 七, 日 or 天 may be read as a weekday.
  bool dayContext_ = false;
  // The part of the day read but not yet given to a time; None when nothing waits.
  Period period_ = Period::None;
};

}  // namespace

bool tokenize(std::string_view text, std::vector<Token>& out) {
  // Checked before decoding, which bounds the work. Here and on ill-formed text `out` keeps its
  // old content, so use it only after true. Empty text gives true and no tokens.
  if (text.size() > kMaxTextBytes) return false;
  // Kept per thread to reuse its memory. The Reader only views it, and is gone before the next
  // call overwrites it.
  thread_local std::u32string points;
  if (!decode(text, points)) return false;
  return Reader(points).read(out);
}

}  // namespace qinghe::server::hours
