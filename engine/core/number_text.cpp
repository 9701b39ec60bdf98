/*
 * Converts between doubles and text, through std::from_chars and std::to_chars where the library
 * has them for floating point, otherwise through strtod and snprintf. The portable versions are
 * built either way, and the preprocessor branch at the end decides what the plain names call.
 * Portable reading checks the grammar by hand before converting, because strtod accepts more than
 * from_chars does. Portable shortest writing raises the precision until the text reads back as the
 * same value.
 */
#include "engine/core/number_text.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace engine {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Only text is lowered, so word must already be in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Whether text (after an optional '-') is digits with an optional '.' and exponent.
bool decimalForm(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) {
      ++i;
      ++digits;
    }
  }
  // Digits on either side of the point are enough: "1." and ".5" pass, while "." and an empty text
  // fail here.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t first = j;
    while (j < text.size() && isDigit(text[j]))
      ++j;
    // An exponent without digits is not part of the number, which then does not fill the text.
    if (j == first) return false;
    i = j;
  }
  return i == text.size();
}

// strtod in the "C" locale, whatever the program's locale is.
double readC(const std::string& text, char** end) {
  const char* point = localeconv()->decimal_point;
  if (point == nullptr || std::strcmp(point, ".") == 0) return std::strtod(text.c_str(), end);
  // strtod expects the locale's own decimal point, so the '.' is swapped for it in a copy, whose
  // length may then differ from text's.
  std::string local = text;
  const auto dot = local.find('.');
  if (dot != std::string::npos) local.replace(dot, 1, point);
  char* localEnd = nullptr;
  // An end inside the copy has no exact place in text, so a full read maps to text's end and a
  // partial one to its start, which the caller sees as a failure.
  const double value = std::strtod(local.c_str(), &localEnd);
  *end = const_cast<char*>(text.c_str()) +
         (localEnd == local.c_str() + local.size() ? text.size() : 0);
  return value;
}

// Formats with a printf format that contains one precision.
std::string printed(const char* format, int precision, double value) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, precision, value);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::optional<double> parseDoublePortable(std::string_view text) {
  std::string_view body = text;
  const bool negative = !body.empty() && body.front() == '-';
  if (negative) body.remove_prefix(1);
  if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (equalsIgnoringCase(body, "nan")) return negative ? -std::nan("") : std::nan("");
  // This keeps out what strtod would take but from_chars would not: leading spaces, a '+',
  // hexadecimal. A lone '-' also stops here, as its body is empty.
  if (!decimalForm(body)) return std::nullopt;
  // strtod needs a terminating zero, which a string_view does not promise. The copy keeps the
  // sign, so "-0" reads as negative zero.
  const std::string copy(text);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise be mistaken for a new one.
  errno = 0;
  const double value = readC(copy, &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  // Out of range: an overflow, or an underflow to zero; a subnormal result reads.
  if (errno == ERANGE && (value == 0 || std::isinf(value))) return std::nullopt;
  return value;
}

std::string shortestTextPortable(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Negative zero compares equal to 0, so only signbit can tell the two apart.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The fewest significant digits that read back exactly, in the shorter of the two notations
  // std::to_chars chooses between.
  for (int digits = 1; digits <= 17; ++digits) {
    // The precision counts digits after the point, hence digits - 1. Seventeen significant digits
    // are enough to identify any finite double.
    const std::string sci = printed("%.*e", digits - 1, value);
    if (std::strtod(sci.c_str(), nullptr) != value) continue;
    // Mantissa digits and exponent of the shortest form.
    const auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::atoi(sci.c_str() + e + 1);
    const bool negative = mantissa.front() == '-';
    std::string ds;
    for (char c : mantissa)
      if (isDigit(c)) ds += c;
    while (ds.size() > 1 && ds.back() == '0')
      ds.pop_back();
    // Fixed notation of the same digits.
    std::string fixed;
    const int n = static_cast<int>(ds.size());
    // The exponent places the point: 1500 has ds "15" and exponent 3, so two zeros follow; 12.5
    // has "125" and 1, giving "12.5"; 0.00125 has "125" and -3, giving "0." + "00" + "125".
    if (exponent >= 0) {
      if (exponent + 1 >= n) {
        fixed = ds + std::string(static_cast<std::size_t>(exponent + 1 - n), '0');
      } else {
        fixed = ds.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                ds.substr(static_cast<std::size_t>(exponent + 1));
      }
    } else {
      fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + ds;
    }
    std::string scientific = ds.substr(0, 1);
    if (ds.size() > 1) scientific += "." + ds.substr(1);
    char exp[16];
    // The exponent has a sign and at least two digits, which counts in the length comparison
    // below.
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;
    // A tie goes to fixed notation: 10000 stays "10000" against "1e+04", while 100000 becomes
    // "1e+05". The sign is left out of both, as it adds the same length to each.
    const std::string& best = scientific.size() < fixed.size() ? scientific : fixed;
    return negative ? "-" + best : best;
  }
  return printed("%.*e", 16, value);
}

std::string scientificTextPortable(double value, int precision) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return printed("%.*e", precision, value);
}

#if defined(__cpp_lib_to_chars)

std::optional<double> parseDouble(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars succeeds on a leading number and stops at the rest, so "1.5x" is refused only by
  // the comparison of end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string shortestText(double value) {
  char buffer[32];  // the shortest exact form of a double is at most 24 characters
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string scientificText(double value, int precision) {
  char buffer[400];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::scientific, precision);
  if (written.ec != std::errc()) return scientificTextPortable(value, precision);
  return std::string(buffer, written.ptr);
}

#else

std::optional<double> parseDouble(std::string_view text) {
  return parseDoublePortable(text);
}

std::string shortestText(double value) {
  return shortestTextPortable(value);
}

std::string scientificText(double value, int precision) {
  return scientificTextPortable(value, precision);
}

#endif

}  // namespace engine
