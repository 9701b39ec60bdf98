#include "server/storage/copy_rows.h"

#include <charconv>
#include <cmath>

#include "server/text/plain_utf8.h"
#include "server/text/text_fold.h"

namespace qinghe::server::sql {

void CopyRows::separate() {
  if (rowStarted_) data_.push_back('\t');
  rowStarted_ = true;
}

void CopyRows::escaped(std::string_view value) {
  // A byte at a time: find_first_of looks each byte up in the set with a call of its own.
  std::size_t run = 0;  // the start of the bytes not yet appended
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
    data_.append(value.substr(run, at - run));
    data_.push_back('\\');
    data_.push_back(c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
    run = at + 1;
  }
  data_.append(value.substr(run));
}

CopyRows& CopyRows::text(std::string_view value) {
  separate();
  if (value.find('\0') == std::string_view::npos && isValidUtf8(value)) {
    escaped(value);
  } else {
    escaped(plainUtf8(value));
  }
  return *this;
}

CopyRows& CopyRows::integer(std::int64_t value) {
  separate();
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  data_.append(buf, ec == std::errc() ? end : buf);
  return *this;
}

CopyRows& CopyRows::real(double value) {
  separate();
  if (std::isnan(value)) {
    data_ += "NaN";
  } else if (std::isinf(value)) {
    data_ += value > 0 ? "Infinity" : "-Infinity";
  } else {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    data_.append(buf, ec == std::errc() ? end : buf);
  }
  return *this;
}

void CopyRows::end() {
  data_.push_back('\n');
  ++rows_;
  rowStarted_ = false;
}

void CopyRows::clear() {
  data_.clear();
  rows_ = 0;
  rowStarted_ = false;
}

}  // namespace qinghe::server::sql
