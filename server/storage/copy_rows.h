#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qinghe::server::sql {

// Rows for Connection::copy, one field after another, in PostgreSQL's COPY text format: fields
// end in a tab, rows in a newline, and a backslash, tab, newline or carriage return inside a
// text is written as its backslash escape.
class CopyRows {
 public:
  // Text as a bound value goes to PostgreSQL: ill-formed UTF-8 and NUL become U+FFFD.
  CopyRows& text(std::string_view value);
  CopyRows& integer(std::int64_t value);
  // The shortest text that reads back as the same double; NaN and the infinities by name.
  CopyRows& real(double value);
  // Ends the row.
  void end();

  const std::string& data() const { return data_; }
  std::size_t rows() const { return rows_; }
  void clear();

 private:
  void separate();
  // Appends `value` escaped and returns true when it is well-formed UTF-8 without NUL;
  // otherwise returns false, having appended some of it.
  bool plainEscaped(std::string_view value);

  std::string data_;
  std::size_t rows_ = 0;
  bool rowStarted_ = false;
};

}  // namespace qinghe::server::sql
