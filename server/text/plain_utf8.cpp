/*
 * Repairs ill-formed bytes first, then replaces each NUL, which is well-formed UTF-8 and so passes
 * through the first step unchanged.
 */
#include "server/text/plain_utf8.h"

#include <utf8.h>

#include <iterator>

namespace qinghe::server {

std::string plainUtf8(std::string_view text) {
  std::string replaced;
  utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(replaced));
  std::string out;
  out.reserve(replaced.size());
  for (char c : replaced) {
    if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace qinghe::server
