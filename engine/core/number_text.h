#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Reads a whole text as a double the way std::from_chars does in its general format: an
// optional '-', digits with an optional '.', an optional exponent, or "inf", "infinity" and "nan"
// in any case. No leading '+', space or hexadecimal form; anything left over gives nothing. A
// value out of range gives nothing. Correctly rounded.
std::optional<double> parseDouble(std::string_view text);

// The shortest text that reads back as the same double (std::to_chars without a format).
std::string shortestText(double value);

// value in scientific notation with `precision` digits after the point, correctly rounded
// (std::to_chars with std::chars_format::scientific and that precision).
std::string scientificText(double value, int precision);

// The same reading and writing without the standard library's floating-point charconv, for
// libraries that lack it; the functions above use them there. Exposed for tests.
std::optional<double> parseDoublePortable(std::string_view text);
std::string shortestTextPortable(double value);
std::string scientificTextPortable(double value, int precision);

}  // namespace engine
