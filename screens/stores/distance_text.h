#pragma once

#include <string>

namespace qinghe::screens {

// The distance of a store as its card shows it, from metres: nothing ("") for 0 or less;
// under 1000 the metres and "公尺" (523 gives "523公尺"); from 1000 on the kilometres cut to
// three characters and "公里" (1234 gives "1.2公里", 1999 "1.9公里", 123456 "123公里"). A cut
// that would end in the decimal point keeps one decimal ("12.3公里"), and the whole
// kilometres are always kept (1234567 gives "1234公里"). Later digits are dropped, not
// rounded.
std::string distanceText(double metres);

}  // namespace qinghe::screens
