/*
 * Shapes UTF-8 text for URLs and for display, keeping no state between calls. The two encoders
 * work byte by byte and share the helpers for ASCII letters, digits and percent escapes, while
 * cutting and counting go by whole characters through engine::utf8. Digit grouping inserts its
 * commas into a copy of the input.
 */
#include "app/state/text_code.h"

#include "engine/core/utf8.h"

namespace qinghe::app::textCode {

namespace {

bool isAsciiAlnum(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

void appendPercent(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Width of one ASCII byte in tenths.
int asciiWidthTenths(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return 10;
  // "_", "`" and a-z are adjacent in ASCII, so one range covers them.
  if (byte >= '_' && byte <= 'z') return 5;
  return 7;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      out += "%0D%0A";
    } else if (byte == ' ') {
      out += "%20";
    } else if (isAsciiAlnum(byte)) {
      out += c;
    } else {
      appendPercent(out, byte);
    }
  }
  return out;
}

std::string encodeQueryValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (isAsciiAlnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      appendPercent(out, byte);
    }
  }
  return out;
}

std::string subString(std::string_view text, int limit, Ellipsis ellipsis) {
  // The width is kept in tenths so that sums such as ten times 0.7 are exact.
  std::int64_t widthTenths = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const engine::utf8::Unit unit = engine::utf8::decode(text, at);
    const bool ascii = unit.valid && unit.codePoint < 0x80;
    widthTenths += ascii ? asciiWidthTenths(static_cast<unsigned char>(unit.codePoint)) : 10;
    at += unit.size;
    // The division drops the fraction, so with limit 2 the cut waits for a width of 3.0: "abcdefg"
    // at 0.5 each becomes "abcdef...". `at` has already moved on, which keeps the character that
    // passed the limit.
    if (widthTenths / 10 > limit) {
      std::string cut(text.substr(0, at));
      if (ellipsis == Ellipsis::Add) cut += "...";
      return cut;
    }
  }
  return std::string(text);
}

std::size_t countStringLen(std::string_view text) {
  return engine::utf8::length(text);
}

std::string coin(std::string_view text) {
  std::string out(text);
  const std::size_t start = !out.empty() && out[0] == '-' ? 1 : 0;
  std::size_t run = 0;
  while (start + run < out.size() && isDigit(out[start + run]))
    ++run;
  // Each pass separates the last three digits of the leading run that are not yet
  // separated; the run then ends at the new ",".
  while (run > 3) {
    // Working from the right keeps the earlier positions valid: 1234567 has run 7, then 4 gives
    // 1234,567, then 1 gives 1,234,567.
    run -= 3;
    out.insert(start + run, 1, ',');
  }
  return out;
}

std::string coin(std::int64_t number) {
  return coin(std::to_string(number));
}

}  // namespace qinghe::app::textCode
