#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

using AlertId = std::uint64_t;

// How an alert closed: a button (index counted from 1, in the order the buttons were
// given), or cancelled (the back key, or closed by code).
struct AlertResult {
  enum class Action { Pressed, Cancelled };
  Action action = Action::Cancelled;
  int index = 0;  // 0 when cancelled
  bool cancelled() const { return action == Action::Cancelled; }
};

using AlertCallback = std::function<void(const AlertResult&)>;

// What an alert shows (for the headless tree dump and tests).
struct AlertInfo {
  AlertId id = 0;
  std::string title{};  // may be empty
  std::string message{};
  std::vector<std::string> buttons{};
};

}  // namespace engine
