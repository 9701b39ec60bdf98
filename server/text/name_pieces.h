#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qinghe::server {

// Pieces of folded store names for search. A name holds one piece for each of its units with
// the unit after it, or with the end. A folded text can only occur in a name whose pieces
// include every piece of the text (each of its units with the next one), so looking up the
// rarest of those narrows a search to few names, which are then compared in full.

// The code of each unit of folded text: its code point, or one code shared by every
// ill-formed unit.
std::vector<std::uint32_t> unitCodes(std::string_view folded);

// The code that follows the last unit of a name.
inline constexpr std::uint32_t kEndOfName = 0x1FFFFF;

constexpr std::uint64_t namePiece(std::uint32_t unit, std::uint32_t next) {
  return (std::uint64_t{unit} << 21) | next;
}

// The pieces that start with `unit`: [first, last].
constexpr std::uint64_t firstPieceOf(std::uint32_t unit) {
  return namePiece(unit, 0);
}
constexpr std::uint64_t lastPieceOf(std::uint32_t unit) {
  return namePiece(unit, kEndOfName);
}

// The distinct pieces of a folded name, in increasing order.
std::vector<std::uint64_t> namePieces(std::string_view folded);

// Whether `needle` occurs in `haystack` at a byte that does not continue a UTF-8 sequence,
// as SQLite's instr() finds text.
bool occursAtCharacter(std::string_view haystack, std::string_view needle);

}  // namespace qinghe::server
