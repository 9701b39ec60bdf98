#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/display/text_measurer.h"

namespace engine {

// Measures runs of text for line breaking: the advance of a run set on one line in a style,
// in content units. Each backend's text engine supplies one.
class RunMeasurer {
 public:
  virtual ~RunMeasurer() = default;
  virtual double advance(const std::string& run, const TextStyle& style) = 0;
};

// One line of a laid-out text: bytes [begin, end) of the text, without the line break that ends
// it or the spaces a wrap leaves at its end, and its advance.
struct BrokenLine {
  std::size_t begin = 0;
  std::size_t end = 0;
  double width = 0;
};

// Breaks text into lines as every backend draws it: at line feeds and, with a wrap width, where
// the next piece would pass it, between words, between CJK characters and after a slash or a hyphen
// inside a word unless a digit follows (a word longer than the line breaks between characters),
// never before closing punctuation or after opening punctuation, and never leaving one CJK
// character (with the punctuation after it) alone on the last line of a wrapped paragraph when the
// line above can give one. Invalid UTF-8 gives no line.
std::vector<BrokenLine> breakLines(const std::string& text, const TextStyle& style,
                                   RunMeasurer& measure);

}  // namespace engine
