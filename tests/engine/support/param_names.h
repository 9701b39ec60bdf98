#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "engine/anim/easing.h"

namespace engine::testing {

// Names of test parameters, so that ctest shows readable, stable test names.

// The easing's name.
inline const char* easingName(Easing easing) {
  switch (easing) {
    case Easing::Linear:
      return "Linear";
    case Easing::InQuad:
      return "InQuad";
    case Easing::OutQuad:
      return "OutQuad";
    case Easing::InOutQuad:
      return "InOutQuad";
    case Easing::InCubic:
      return "InCubic";
    case Easing::OutCubic:
      return "OutCubic";
    case Easing::InOutCubic:
      return "InOutCubic";
    case Easing::InQuart:
      return "InQuart";
    case Easing::OutQuart:
      return "OutQuart";
    case Easing::InOutQuart:
      return "InOutQuart";
    case Easing::OutBack:
      return "OutBack";
  }
  return "unknown";
}

// A case title as one word of a test name: other characters than letters and digits
// become '_'.
inline std::string titleAsName(std::string_view title) {
  std::string s(title);
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

}  // namespace engine::testing
