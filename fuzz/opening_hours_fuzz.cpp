// The opening-hours and rest-day reader. The input splits at its first NUL into the hours and
// the rest days; the status at a time taken from the text's length is checked for what it
// promises: an unknown state has no next change, and a next change lies after the time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "server/stores/opening_hours.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view hours = input.substr(0, cut);
  const std::string_view rest = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  const auto reading = qinghe::server::readOpeningHours(hours);
  for (const auto& day : reading.days) {
    if (!day) continue;
    for (const auto& span : *day) {
      FUZZ_CHECK(span.start >= 0 && span.start < 24 * 60);
      FUZZ_CHECK(span.end > span.start && span.end <= 30 * 60);
    }
  }
  const std::int64_t at = 1'700'000'000 + static_cast<std::int64_t>(size) * 7919;
  const auto status = qinghe::server::openStatus(hours, rest, at);
  if (status.state == qinghe::server::OpenState::Unknown) FUZZ_CHECK(!status.nextChange);
  if (status.nextChange) FUZZ_CHECK(*status.nextChange > at);
  return 0;
}
