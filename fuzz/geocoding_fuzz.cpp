// The app's reading of geocoding answers: reverse (position to names) and forward (address to
// position), on any body.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "services/geocoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  using namespace qinghe;

  services::PlaceState place;
  place.county = "高雄市";
  place.address = "before";
  // An answer that is no JSON object changes nothing.
  if (!services::applyReverseGeocode(body, place)) {
    FUZZ_CHECK(place.county == "高雄市");
    FUZZ_CHECK(place.address == "before");
  }

  if (auto position = services::parseForwardGeocode(body)) {
    FUZZ_CHECK(std::isfinite(position->latitude));
    FUZZ_CHECK(std::isfinite(position->longitude));
  }
  return 0;
}
