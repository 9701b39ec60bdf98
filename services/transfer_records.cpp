/*
 * Reads the answers about transfer codes. Both parsers accept only a JSON object that is no
 * refusal, and counts are clamped on the way in. A code's expiry stays the server's text, from
 * which the clock is cut on demand.
 */
#include "services/transfer_records.h"

#include "services/envelopes.h"
#include "services/json_read.h"
#include "services/records.h"

namespace qinghe::services {

namespace {

std::int64_t countAt(const json::Json& object, std::string_view key) {
  return clampedCount(json::numberAt(object, key));
}

bool isDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

}  // namespace

std::string TransferCode::expiryClock() const {
  // "YYYY-MM-DD HH:MM:SS": the clock starts after the space.
  const auto space = expires.find(' ');
  // Guarantees the five characters indexed below. With the space at index 10 the text needs at
  // least 16 characters: "YYYY-MM-DD 09:30:00" gives "09:30".
  if (space == std::string::npos || expires.size() < space + 6) return {};
  const std::string clock = expires.substr(space + 1, 5);
  if (!isDigit(clock[0]) || !isDigit(clock[1]) || clock[2] != ':' || !isDigit(clock[3]) ||
      !isDigit(clock[4]))
    return {};
  return clock;
}

std::optional<TransferCode> parseTransferCodeAnswer(std::string_view body) {
  const auto answer = json::parseObject(body);
  if (!answer || refusalMsg(*answer)) return std::nullopt;
  TransferCode code{json::textAt(*answer, "code"), json::textAt(*answer, "expires"),
                    countAt(*answer, "valid_minutes")};
  if (code.code.empty()) return std::nullopt;
  return code;
}

std::optional<TransferMoved> parseTransferMovedAnswer(std::string_view body) {
  const auto answer = json::parseObject(body);
  if (!answer || refusalMsg(*answer)) return std::nullopt;
  // Absent counts read as 0, so an answer without them still succeeds.
  return TransferMoved{countAt(*answer, "favourites"), countAt(*answer, "proposals")};
}

}  // namespace qinghe::services
