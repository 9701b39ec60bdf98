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
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t special = value.find_first_of("\\\t\n\r", at);
    const std::size_t stop = special == std::string_view::npos ? value.size() : special;
    data_.append(value.substr(at, stop - at));
    if (stop == value.size()) break;
    data_.push_back('\\');
    switch (value[stop]) {
      case '\t':
        data_.push_back('t');
        break;
      case '\n':
        data_.push_back('n');
        break;
      case '\r':
        data_.push_back('r');
        break;
      default:
        data_.push_back('\\');
        break;
    }
    at = stop + 1;
  }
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
