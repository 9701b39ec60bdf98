#pragma once

#include <optional>

namespace qinghe::services {

// The outcome of a request: the value, or nothing when the transfer failed or the answer was
// not what the caller expects. Callers have one failure path for both.
template <class T>
using Result = std::optional<T>;

// The value of a request whose answer carries nothing the app reads.
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};

}  // namespace qinghe::services
