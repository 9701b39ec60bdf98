#include "app/state/text_code.h"

namespace qinghe::app::textCode {

namespace {

struct ByteRange {
  unsigned char low;
  unsigned char high;
};

constexpr ByteRange kContinuation{0x80, 0xBF};

// Length in bytes of the character that starts at `at`: 1 for ASCII, 2 to 4 for a
// well-formed sequence, and for ill-formed input its maximal subpart (a lead byte with
// the continuation bytes that fit it, or a lone byte).
std::size_t unitLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;

  // The lead byte fixes the length and the range of the second byte; every later byte
  // is a plain continuation byte.
  std::size_t length = 0;
  ByteRange second = kContinuation;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead == 0xE0) {
    length = 3;
    second = {0xA0, 0xBF};
  } else if (lead == 0xED) {
    length = 3;
    second = {0x80, 0x9F};
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    length = 3;
  } else if (lead == 0xF0) {
    length = 4;
    second = {0x90, 0xBF};
  } else if (lead == 0xF4) {
    length = 4;
    second = {0x80, 0x8F};
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = 4;
  } else {
    return 1;  // A stray continuation byte or a byte that never starts a sequence.
  }

  std::size_t taken = 1;
  while (taken < length && at + taken < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at + taken]);
    const ByteRange range = taken == 1 ? second : kContinuation;
    if (byte < range.low || byte > range.high) break;
    ++taken;
  }
  return taken;
}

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
    const std::size_t length = unitLength(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    widthTenths += lead < 0x80 ? asciiWidthTenths(lead) : 10;
    at += length;
    if (widthTenths / 10 > limit) {
      std::string cut(text.substr(0, at));
      if (ellipsis == Ellipsis::Add) cut += "...";
      return cut;
    }
  }
  return std::string(text);
}

std::size_t countStringLen(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += unitLength(text, at))
    ++count;
  return count;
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
    run -= 3;
    out.insert(start + run, 1, ',');
  }
  return out;
}

std::string coin(std::int64_t number) {
  return coin(std::to_string(number));
}

}  // namespace qinghe::app::textCode
