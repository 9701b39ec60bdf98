/*
 * Prints a double in scientific form and rebuilds it as plain decimal text, placing the point
 * among the trimmed digits by the exponent.
 */
#include "services/decimal_text.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "engine/core/number_text.h"

namespace qinghe::services {

std::string decimalText(double value) {
  if (!std::isfinite(value) || value == 0) return "0";
  // d.ddddddddddddde±x: the value rounded to 14 significant digits.
  const std::string printed = engine::scientificText(value, 13);
  if (printed.empty()) return "0";
  std::string_view text(printed);
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const auto e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  if (exponent < 0) {
    out += "0.";
    // Exponent -5 gives four zeros, so 0.00001 becomes "0." + "0000" + "1".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // The exponent is one less than the count of whole digits: 22.666634 has exponent 1 and splits
  // after "22", while 100 keeps the digit "1" and gets its two zeros back.
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
  } else {
    out += digits.substr(0, whole);
    out += '.';
    out += digits.substr(whole);
  }
  return out;
}

}  // namespace qinghe::services
