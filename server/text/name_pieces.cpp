/*
 * Turns folded text into unit codes, and those into sorted, distinct pairs for search; the full
 * comparison works on the bytes themselves.
 */
#include "server/text/name_pieces.h"

#include <algorithm>

#include "server/text/text_fold.h"

namespace qinghe::server {

std::vector<std::uint32_t> unitCodes(std::string_view folded) {
  // One past the last code point, so no real character shares it, and still within namePiece's 21
  // bits.
  constexpr std::uint32_t kIllFormed = 0x110000;
  std::vector<std::uint32_t> codes;
  codes.reserve(folded.size());
  for (std::size_t at = 0; at < folded.size();) {
    const Utf8Unit unit = decodeUtf8(folded, at);
    codes.push_back(unit.valid ? static_cast<std::uint32_t>(unit.codePoint) : kIllFormed);
    at += unit.size;
  }
  return codes;
}

std::vector<std::uint64_t> namePieces(std::string_view folded) {
  const auto codes = unitCodes(folded);
  std::vector<std::uint64_t> pieces;
  pieces.reserve(codes.size());
  // "ab" gives (a, b) and (b, end).
  for (std::size_t i = 0; i < codes.size(); ++i)
    pieces.push_back(namePiece(codes[i], i + 1 < codes.size() ? codes[i + 1] : kEndOfName));
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
  return pieces;
}

bool occursAtCharacter(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    // A needle starting with a continuation byte can match inside a character; such a match is
    // passed over and the search goes on.
    if ((static_cast<unsigned char>(haystack[at]) & 0xC0) != 0x80) return true;
  }
  return false;
}

}  // namespace qinghe::server
