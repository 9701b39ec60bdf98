/*
 * Formats a problem as a single escaped line and writes it straight to the standard error
 * descriptor, without stdio buffering.
 */
#include "server/http/problem_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qinghe::server {

std::string problemLine(Severity severity, std::string_view message) {
  std::string line = severity == Severity::Error ? "error: " : "warning: ";
  // Trailing line feeds (of libpq's messages, say) are dropped rather than escaped.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.remove_suffix(1);
  for (char c : message) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // as unsigned, UTF-8 passes through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      line += escape;
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

void logProblem(Severity severity, std::string_view message) {
  const std::string line = problemLine(severity, message);
  std::size_t at = 0;
  while (at < line.size()) {
    // After a partial write the loop resumes at `at`; an error other than EINTR drops the rest of
    // the line.
    const ssize_t n = ::write(STDERR_FILENO, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace qinghe::server
