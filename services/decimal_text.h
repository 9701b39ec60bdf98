#pragma once

#include <string>

namespace qinghe::services {

// The plain decimal form of value with up to 14 significant digits and no trailing zeros,
// never in exponent notation: 22.666634 gives "22.666634", 1.0 gives "1", 0.00001 gives
// "0.00001". Infinite and NaN values give "0".
std::string decimalText(double value);

}  // namespace qinghe::services
