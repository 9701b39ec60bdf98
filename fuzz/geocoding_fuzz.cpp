// The app's reading of geocoding answers: reverse (position to names) and forward (address to
// position), on any body.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/state/myapp.h"
#include "fuzz/fuzz_check.h"
#include "services/geocoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  using namespace qinghe;

  app::Myapp myapp;
  myapp.county = "高雄市";
  myapp.address = "before";
  // An answer that is no JSON object changes nothing.
  if (!services::applyReverseGeocode(body, myapp)) {
    FUZZ_CHECK(myapp.county == "高雄市");
    FUZZ_CHECK(myapp.address == "before");
  }

  if (auto position = services::parseForwardGeocode(body)) {
    FUZZ_CHECK(std::isfinite(position->latitude));
    FUZZ_CHECK(std::isfinite(position->longitude));
  }
  return 0;
}
