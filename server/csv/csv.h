#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::server {

struct CsvRecord {
  int line = 0;  // line number (from 1) where the record starts
  std::vector<std::string> fields;
};

struct CsvParse {
  std::vector<CsvRecord> records;
  std::optional<std::string> error;  // "line N: ..." when the text is not valid CSV
};

// Parses RFC 4180 CSV: comma separated, fields optionally in double quotes ("" inside quotes
// is one quote, quoted fields may hold line breaks), CRLF or LF line ends. Blank lines are skipped.
CsvParse parseCsv(std::string_view text);

// Reads the records of parseCsv one at a time, so that a caller need not hold them all.
class CsvReader {
 public:
  // `text` must outlive the reader.
  explicit CsvReader(std::string_view text);

  // The next record into `record`, whose strings are reused; false at the end of the text or
  // at the first place where it is not valid CSV (then error() tells where).
  bool next(CsvRecord& record);
  const std::optional<std::string>& error() const { return error_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::optional<std::string> error_;
};

// One CSV line (with "\n"), quoting fields that need it.
std::string csvLine(const std::vector<std::string>& fields);

// A cell as it is written for spreadsheets: when it starts with a character a spreadsheet reads
// as the start of a formula (=, +, -, @, a tab or a carriage return, or their full-width forms)
// or with the quote ' itself, a ' is put before it, so it is shown as text and never run.
std::string toSpreadsheetCell(std::string_view cell);
// Appends csvLine's field of toSpreadsheetCell(cell) to `out`, without a separator.
void appendSpreadsheetField(std::string& out, std::string_view cell);
// The cell toSpreadsheetCell was given: a leading ' is dropped.
std::string fromSpreadsheetCell(std::string_view cell);

}  // namespace qinghe::server
