#include "engine/render/line_breaker.h"

#include <utf8.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace engine {

namespace {

struct Range {
  char32_t first, last;
};

bool inRanges(char32_t c, const Range* begin, const Range* end) {
  const Range* it =
      std::upper_bound(begin, end, c, [](char32_t v, const Range& r) { return v < r.first; });
  return it != begin && c <= std::prev(it)->last;
}

// Characters set one em wide: CJK ideographs, kana, Hangul, full-width forms, CJK punctuation.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Punctuation (the Unicode P categories) of the scripts the app shows.
constexpr Range kPunct[] = {
    {0x21, 0x23},     {0x25, 0x2A},     {0x2C, 0x2F},     {0x3A, 0x3B},     {0x3F, 0x40},
    {0x5B, 0x5D},     {0x5F, 0x5F},     {0x7B, 0x7B},     {0x7D, 0x7D},     {0xA1, 0xA1},
    {0xA7, 0xA7},     {0xAB, 0xAB},     {0xB6, 0xB7},     {0xBB, 0xBB},     {0xBF, 0xBF},
    {0x2010, 0x2027}, {0x2030, 0x2043}, {0x2045, 0x2051}, {0x2053, 0x205E}, {0x3001, 0x3003},
    {0x3008, 0x3011}, {0x3014, 0x301F}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x30A0, 0x30A0},
    {0x30FB, 0x30FB}, {0xFE10, 0xFE19}, {0xFE30, 0xFE52}, {0xFE54, 0xFE61}, {0xFE63, 0xFE63},
    {0xFE68, 0xFE68}, {0xFE6A, 0xFE6B}, {0xFF01, 0xFF03}, {0xFF05, 0xFF0A}, {0xFF0C, 0xFF0F},
    {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF20}, {0xFF3B, 0xFF3D}, {0xFF3F, 0xFF3F}, {0xFF5B, 0xFF5B},
    {0xFF5D, 0xFF5D}, {0xFF5F, 0xFF65},
};

// Characters that may not start a line.
constexpr Range kClosing[] = {
    {0x21, 0x21},     {0x29, 0x29},     {0x2C, 0x2C},     {0x2E, 0x2E},     {0x3A, 0x3B},
    {0x3F, 0x3F},     {0x5D, 0x5D},     {0x7D, 0x7D},     {0x2019, 0x2019}, {0x201D, 0x201D},
    {0x2025, 0x2026}, {0x3001, 0x3002}, {0x3009, 0x3009}, {0x300B, 0x300B}, {0x300D, 0x300D},
    {0x300F, 0x300F}, {0x3011, 0x3011}, {0x3015, 0x3015}, {0x3017, 0x3017}, {0x3019, 0x3019},
    {0x301B, 0x301B}, {0xFE50, 0xFE52}, {0xFE54, 0xFE57}, {0xFF01, 0xFF01}, {0xFF09, 0xFF09},
    {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF1F}, {0xFF3D, 0xFF3D},
    {0xFF5D, 0xFF5D}, {0xFF61, 0xFF61}, {0xFF63, 0xFF64},
};

// Characters that may not end a line.
constexpr Range kOpening[] = {
    {0x28, 0x28},     {0x5B, 0x5B},     {0x7B, 0x7B},     {0x2018, 0x2018}, {0x201C, 0x201C},
    {0x3008, 0x3008}, {0x300A, 0x300A}, {0x300C, 0x300C}, {0x300E, 0x300E}, {0x3010, 0x3010},
    {0x3014, 0x3014}, {0x3016, 0x3016}, {0x3018, 0x3018}, {0x301A, 0x301A}, {0xFF08, 0xFF08},
    {0xFF3B, 0xFF3B}, {0xFF5B, 0xFF5B}, {0xFF62, 0xFF62},
};

template <std::size_t N>
bool in(char32_t c, const Range (&table)[N]) {
  return inRanges(c, table, table + N);
}

bool isWide(char32_t c) {
  return in(c, kWide);
}
bool isPunct(char32_t c) {
  return in(c, kPunct);
}
bool isClosing(char32_t c) {
  return in(c, kClosing);
}
bool isOpening(char32_t c) {
  return in(c, kOpening);
}
bool isSpace(char32_t c) {
  return c == ' ' || c == '\t';
}

struct Char {
  std::size_t begin;  // byte offset in the text
  char32_t cp;
};

// A guess at a character's advance in ems, to guess where a line ends before measuring.
double guessedEms(char32_t c) {
  return isWide(c) ? 1 : isSpace(c) ? 0.3 : 0.55;
}

// One paragraph (a text between line feeds) broken into lines, in character indices. Where a
// line ends is first guessed from the characters' kinds and the ems the runs measured so far
// had, then found by measuring runs from there, so a line costs about two measurements.
class Paragraph {
 public:
  Paragraph(const std::string& text, std::size_t begin, std::size_t end, const TextStyle& style,
            RunMeasurer& measure)
      : text_(text), end_(end), style_(style), measure_(measure), emSize_(style.size) {
    ems_.push_back(0);
    for (auto it = text.begin() + static_cast<std::ptrdiff_t>(begin);
         it != text.begin() + static_cast<std::ptrdiff_t>(end);) {
      const auto at = static_cast<std::size_t>(it - text.begin());
      chars_.push_back(Char{at, ::utf8::unchecked::next(it)});
      ems_.push_back(ems_.back() + guessedEms(chars_.back().cp));
    }
  }

  void breakInto(std::vector<BrokenLine>& out) {
    const std::size_t n = chars_.size();
    if (style_.wrapWidth <= 0 || n == 0) {
      out.push_back(BrokenLine{byteAt(0), byteAt(n), advance(0, n)});
      return;
    }
    std::vector<Span> spans;
    std::size_t s = 0;
    while (s < n) {
      startLine(s);
      // Where a line from s may end, up to well past the guessed width; the paragraph's end
      // last when it is reached.
      std::vector<std::size_t> ends;
      long fit = -1;
      for (double reach = 4;; reach *= 4) {
        ends.clear();
        for (std::size_t i = s + 1; i < n && guess(s, i) <= reach * style_.wrapWidth; ++i)
          if (canBreakBefore(i)) ends.push_back(i);
        const bool whole = ends.empty() || guess(s, ends.back()) <= reach * style_.wrapWidth;
        if (whole) ends.push_back(n);
        fit = lastFitting(ends.size(), guessedEnd(s, ends),
                          [&](std::size_t k) { return fits(trimEnd(s, ends[k])); });
        if (whole || fit < static_cast<long>(ends.size()) - 1) break;
      }
      if (fit == static_cast<long>(ends.size()) - 1 && ends.back() == n) {
        // The paragraph's last line keeps the spaces at its end.
        spans.push_back(Span{s, n, trimEnd(s, n) == n ? knownWidth(n) : -1});
        break;
      }
      if (fit >= 0) {
        const std::size_t next = ends[static_cast<std::size_t>(fit)];
        const std::size_t e = trimEnd(s, next);
        spans.push_back(Span{s, e, knownWidth(e)});
        s = next;
        continue;
      }
      // The first word is longer than the line: break it between characters.
      const std::size_t wordEnd = trimEnd(s, ends.front());
      long chars = -1;
      if (wordEnd > s + 1) {
        std::vector<std::size_t> at;
        for (std::size_t i = s + 1; i < wordEnd; ++i)
          at.push_back(i);
        chars =
            lastFitting(at.size(), guessedEnd(s, at), [&](std::size_t k) { return fits(at[k]); });
      }
      std::size_t at = s + static_cast<std::size_t>(std::max(chars, 0L)) + 1;
      if (at > s + 1 && at < n && (isClosing(chars_[at].cp) || isOpening(chars_[at - 1].cp))) --at;
      spans.push_back(Span{s, at, knownWidth(at)});
      s = at;
    }
    if (spans.size() >= 2) keepLastLineCompany(spans);
    for (const Span& sp : spans)
      out.push_back(BrokenLine{byteAt(sp.begin), byteAt(sp.end),
                               sp.width >= 0 ? sp.width : advance(sp.begin, sp.end)});
  }

 private:
  struct Span {
    std::size_t begin, end;  // characters of the line, without a wrap's trailing spaces
    double width;            // -1 when not measured yet
  };

  void keepLastLineCompany(std::vector<Span>& spans) {
    // A wrapped paragraph's last line is not one CJK character alone with the punctuation after
    // it: the line above gives its last character, or its last two when that one is
    // punctuation, keeping three at least.
    Span& last = spans.back();
    Span& above = spans[spans.size() - 2];
    const std::size_t n = chars_.size();
    const char32_t first = chars_[last.begin].cp;
    if (!isWide(first) || isPunct(first)) return;
    for (std::size_t i = last.begin + 1; i < n; ++i)
      if (!isPunct(chars_[i].cp)) return;
    if (last.begin - above.begin < 5) return;
    std::size_t at = above.end - 1;
    if (at > above.begin && isPunct(chars_[at].cp)) --at;
    if (at <= above.begin || at - above.begin < 3) return;
    if (isClosing(chars_[at].cp) || isOpening(chars_[at - 1].cp) || isSpace(chars_[at].cp)) return;
    startLine(at);
    if (!fits(trimEnd(at, n))) return;
    last = Span{at, n, trimEnd(at, n) == n ? knownWidth(n) : -1};
    above = Span{above.begin, trimEnd(above.begin, at), -1};
  }

  // Between words, around CJK characters, and after a slash or hyphen inside a word (a path, a
  // web address) unless a digit follows.
  bool canBreakBefore(std::size_t i) const {
    const char32_t prev = chars_[i - 1].cp, next = chars_[i].cp;
    if (isSpace(next) || isClosing(next) || isOpening(prev) || next == '/') return false;
    if ((prev == '/' || prev == '-') && !(next >= '0' && next <= '9')) return true;
    return isSpace(prev) || isWide(prev) || isWide(next);
  }

  // The end of a line of characters [s, e) without the spaces at its end.
  std::size_t trimEnd(std::size_t s, std::size_t e) const {
    while (e > s && isSpace(chars_[e - 1].cp))
      --e;
    return e;
  }

  std::size_t byteAt(std::size_t i) const { return i < chars_.size() ? chars_[i].begin : end_; }

  double advance(std::size_t s, std::size_t e) {
    if (e <= s) return 0;
    const double width = measure_.advance(text_.substr(byteAt(s), byteAt(e) - byteAt(s)), style_);
    if (ems_[e] - ems_[s] > 0 && width > 0) emSize_ = width / (ems_[e] - ems_[s]);
    return width;
  }

  // The guessed width of characters [s, e).
  double guess(std::size_t s, std::size_t e) const { return (ems_[e] - ems_[s]) * emSize_; }

  // The last of ends (in increasing order) whose line from s is guessed to fit.
  long guessedEnd(std::size_t s, const std::vector<std::size_t>& ends) const {
    const auto it = std::upper_bound(ends.begin(), ends.end(), style_.wrapWidth,
                                     [&](double w, std::size_t e) { return w < guess(s, e); });
    return static_cast<long>(it - ends.begin()) - 1;
  }

  // Starts measuring lines from character s.
  void startLine(std::size_t s) {
    start_ = s;
    widths_.clear();
  }

  // Whether the line from the start to character e fits the wrap width; its width is kept.
  bool fits(std::size_t e) {
    auto it = widths_.find(e);
    if (it == widths_.end()) it = widths_.emplace(e, advance(start_, e)).first;
    return it->second <= style_.wrapWidth;
  }

  // The width of the line being broken up to e, when fits() measured it; else -1.
  double knownWidth(std::size_t e) const {
    const auto it = widths_.find(e);
    return it == widths_.end() ? -1 : it->second;
  }

  // The last of count ends, in increasing order of width, that fits (by fits(k)), or -1 when
  // none does: from the guess, steps that double towards the answer, then halving.
  template <typename Fits>
  static long lastFitting(std::size_t count, long guess, Fits fits) {
    const long size = static_cast<long>(count);
    long lo = -1, hi = size;  // lo fits (or is -1), hi does not (or is past the end)
    const long g = std::clamp(guess, 0L, size - 1);
    if (fits(static_cast<std::size_t>(g))) {
      lo = g;
      for (long step = 1; lo < size - 1; step *= 2) {
        const long probe = std::min(lo + step, size - 1);
        if (!fits(static_cast<std::size_t>(probe))) {
          hi = probe;
          break;
        }
        lo = probe;
      }
      if (lo == size - 1) return lo;
    } else {
      hi = g;
      for (long step = 1; hi > 0; step *= 2) {
        const long probe = std::max(hi - step, 0L);
        if (fits(static_cast<std::size_t>(probe))) {
          lo = probe;
          break;
        }
        hi = probe;
      }
      if (lo < 0) return -1;
    }
    while (hi - lo > 1) {
      const long mid = lo + (hi - lo) / 2;
      if (fits(static_cast<std::size_t>(mid))) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  const std::string& text_;
  std::size_t end_;
  const TextStyle& style_;
  RunMeasurer& measure_;
  std::vector<Char> chars_;
  // Guessed ems of the characters before each index, and the guessed size of an em.
  std::vector<double> ems_;
  double emSize_;
  std::size_t start_ = 0;
  std::unordered_map<std::size_t, double> widths_;
};

}  // namespace

std::vector<BrokenLine> breakLines(const std::string& text, const TextStyle& style,
                                   RunMeasurer& measure) {
  std::vector<BrokenLine> lines;
  if (!::utf8::is_valid(text.begin(), text.end())) return lines;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t feed = text.find('\n', begin);
    std::size_t end = feed == std::string::npos ? text.size() : feed;
    // A carriage return before the line feed belongs to the break.
    if (end > begin && text[end - 1] == '\r') --end;
    Paragraph(text, begin, end, style, measure).breakInto(lines);
    if (feed == std::string::npos) break;
    begin = feed + 1;
  }
  return lines;
}

}  // namespace engine
