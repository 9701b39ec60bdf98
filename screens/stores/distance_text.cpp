#include "screens/stores/distance_text.h"

#include <cmath>

#include "app/state/text_code.h"
#include "services/decimal_text.h"

namespace qinghe::screens {

std::string distanceText(double metres) {
  if (!(metres > 0) || !std::isfinite(metres)) return "";
  if (metres < 1000) return services::decimalText(metres) + "公尺";

  const std::string km = services::decimalText(metres / 1000);
  std::string cut = app::textCode::subString(km, 1, app::textCode::Ellipsis::None);
  const std::size_t point = km.find('.');
  const std::size_t wholeDigits = point == std::string::npos ? km.size() : point;
  if (wholeDigits > cut.size()) {
    // More whole kilometres than the cut keeps: all of them, no fraction.
    cut = km.substr(0, wholeDigits);
  } else if (!cut.empty() && cut.back() == '.') {
    // One decimal rather than a text ending in the point; a zero decimal is dropped.
    cut = km.substr(0, cut.size() + 1);
    if (cut.back() == '0') cut.resize(cut.size() - 2);
  }
  return cut + "公里";
}

}  // namespace qinghe::screens
