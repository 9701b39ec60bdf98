#pragma once

#include <string>
#include <string_view>

namespace qinghe::server {

// True for the code points of the Unicode White_Space property (tab to carriage return, the
// space, U+0085, the no-break spaces, U+1680, U+2000 to U+200A, the line and paragraph
// separators, U+205F and the ideographic space).
bool isUnicodeWhiteSpace(char32_t cp);

// `text` without the Unicode white space at either end. Bytes that are not valid UTF-8 count as
// text and are kept.
std::string trimUnicodeSpace(std::string_view text);

// True for a code point that shows nothing by itself: white space, controls, format characters
// (Cf), default-ignorable code points (zero-width spaces and joiners, U+FEFF, variation
// selectors, the Hangul fillers, ...) and the blank Braille pattern U+2800.
bool isInvisible(char32_t cp);

// True when `text` has no visible character: empty, or only what isInvisible names. A byte that
// is not UTF-8 counts as visible.
bool isBlank(std::string_view text);

}  // namespace qinghe::server
