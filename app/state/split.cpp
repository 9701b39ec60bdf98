/*
 * Cuts text at a separator in one left-to-right pass, copying each piece into its own string.
 */
#include "app/state/split.h"

namespace qinghe::app {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    // May equal text.size(), which makes the last piece empty.
    start = at + 1;
  }
}

}  // namespace qinghe::app
