/*
 * Builds rows of COPY text in one string, data_, ready to be sent in bulk. A field method first
 * calls separate for the tab and then appends its value; end closes the row, and clear readies the
 * object for the next batch. Text is checked and escaped in a single pass, and a repaired copy is
 * made only when that pass meets ill-formed bytes or a NUL.
 */
#include "server/storage/copy_rows.h"

#include <charconv>
#include <cmath>

#include "server/text/plain_utf8.h"

namespace qinghe::server::sql {

// The tab goes before every field but the first, so no stray one precedes the newline. rowStarted_
// is needed because an empty first text leaves data_ unchanged.
void CopyRows::separate() {
  if (rowStarted_) data_.push_back('\t');
  rowStarted_ = true;
}

namespace {

// The length of the well-formed UTF-8 sequence that starts with the byte at `at`, not ASCII, or
// 0 when none does.
std::size_t sequenceAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const auto follows = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(0);
  const std::size_t left = s.size() - at;
  if (lead < 0xC2 || lead > 0xF4) return 0;
  if (lead < 0xE0) return left >= 2 && follows(1) ? 2 : 0;
  // The second byte's range excludes the overlong forms, the surrogates and what is past U+10FFFF.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  const std::size_t length = lead < 0xF0 ? 3 : 4;
  // The length is tested first, so byte(1) is not read past the end. ED A0 80, a surrogate, fails
  // because A0 is above the high bound 9F.
  if (left < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!follows(i)) return 0;
  }
  return length;
}

}  // namespace

bool CopyRows::plainEscaped(std::string_view value) {
  std::size_t run = 0;  // the start of the bytes not yet appended
  for (std::size_t at = 0; at < value.size();) {
    const char c = value[at];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t length = sequenceAt(value, at);
      if (length == 0) return false;
      at += length;
      continue;
    }
    if (c == '\0') return false;
    if (c != '\\' && c != '\t' && c != '\n' && c != '\r') {
      ++at;
      continue;
    }
    // For a, tab, b this appends a, then a backslash and t, and run moves on to b. A text of \N
    // gets its backslash doubled, so COPY does not take it for NULL.
    data_.append(value.substr(run, at - run));
    data_.push_back('\\');
    data_.push_back(c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
    run = ++at;
  }
  data_.append(value.substr(run));
  return true;
}

CopyRows& CopyRows::text(std::string_view value) {
  separate();
  const std::size_t start = data_.size();
  if (!plainEscaped(value)) {
    // start lies after the tab, so the failed attempt is dropped but the separator stays.
    data_.resize(start);
    plainEscaped(plainUtf8(value));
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
