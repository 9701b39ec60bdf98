#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe::services {

// A one-time code that moves this device's favourites to another device.
struct TransferCode {
  std::string code;
  // When it stops working, as the server writes it in Taiwan time ("YYYY-MM-DD HH:MM:SS").
  std::string expires;
  std::int64_t validMinutes = 0;

  // "HH:MM" of `expires`; "" when it holds no such time.
  std::string expiryClock() const;

  friend bool operator==(const TransferCode&, const TransferCode&) = default;
};

// What a used code brought over.
struct TransferMoved {
  // Stores the favourites list gained.
  std::int64_t favourites = 0;
  std::int64_t proposals = 0;

  friend bool operator==(const TransferMoved&, const TransferMoved&) = default;
};

// The answers of the two requests: nothing for a refusal, a body that is no JSON object, or a
// new code without a non-empty `code`.
std::optional<TransferCode> parseTransferCodeAnswer(std::string_view body);
std::optional<TransferMoved> parseTransferMovedAnswer(std::string_view body);

}  // namespace qinghe::services
