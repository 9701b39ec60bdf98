/*
 * Appends strings and whole numbers as JSON to the end of the caller's string, leaving what is
 * already there. A string takes one of three paths: text that needs no escape is copied whole,
 * ill-formed UTF-8 goes to the library, and the rest is copied in runs between escapes.
 */
#include "server/text/json_text.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "server/text/text_fold.h"

namespace qinghe::server {

// Unicode's table of well-formed byte sequences, in one pass with the characters JSON escapes.
bool isPlainJsonText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // The end is tested before the byte is read, so a sequence cut short by the end of the text
  // fails.
  auto continuation = [&](const unsigned char* q, unsigned char lo, unsigned char hi) {
    return q < end && *q >= lo && *q <= hi;
  };
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      if (b < 0x20 || b == '"' || b == '\\') return false;
      ++p;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!continuation(p + 1, 0x80, 0xBF)) return false;
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would be
      // a surrogate, as ED A0 80 is U+D800.
      const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = b == 0xED ? 0x9F : 0xBF;
      if (!continuation(p + 1, lo, hi) || !continuation(p + 2, 0x80, 0xBF)) return false;
      p += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // F0 90 starts at U+10000 and F4 8F ends at U+10FFFF, the last code point.
      const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
      if (!continuation(p + 1, lo, hi) || !continuation(p + 2, 0x80, 0xBF) ||
          !continuation(p + 3, 0x80, 0xBF)) {
        return false;
      }
      p += 4;
    } else {
      // Stray continuation bytes, C0, C1 and F5 upwards cannot start a character.
      return false;
    }
  }
  return true;
}

void appendJsonString(std::string& out, std::string_view text) {
  if (isPlainJsonText(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  if (!isValidUtf8(text)) {
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the run not yet copied. For a"b the quote at 1 flushes a, writes the escape and sets
  // this to 2; the append after the loop adds b.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '\b':
        out.push_back('b');
        break;
      case '\t':
        out.push_back('t');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\f':
        out.push_back('f');
        break;
      case '\r':
        out.push_back('r');
        break;
      default:
        out += "u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text, plain, text.size() - plain);
  out.push_back('"');
}

void appendJsonInteger(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace qinghe::server
