// The picture-header reader of the browser's image source, on any bytes a download can bring:
// it never crashes, and a size it reads is positive and within its limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/display/picture_header.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto header = engine::readPictureHeader(bytes)) {
    FUZZ_CHECK(header->width > 0 && header->height > 0);
    FUZZ_CHECK(header->width <= (1 << 24) && header->height <= (1 << 24));
  }
  return 0;
}
