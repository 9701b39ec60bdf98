/*
 * Turns CSV text into records and cells back into CSV text. CsvReader walks the text with a byte
 * position and a line counter that it keeps between calls, and parseCsv drains it into a vector.
 * On the way out, csvLine quotes plain rows, while appendSpreadsheetField also marks cells that a
 * spreadsheet would run as formulas. fromSpreadsheetCell takes that mark off again.
 */
#include "server/csv/csv.h"

#include <array>

namespace qinghe::server {

namespace {

bool endsField(char c) {
  return c == ',' || c == '\n' || c == '\r';
}

}  // namespace

CsvReader::CsvReader(std::string_view text) : text_(text) {
  // A byte order mark left in place would become part of the first field, so a header name there
  // would not match.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
}

// at_ moves only when a record is complete or the text ends. After an error it stays put, and
// error_ makes each later call return false at once.
bool CsvReader::next(CsvRecord& record) {
  const std::string_view text = text_;
  std::size_t i = at_;
  while (!error_ && i < text.size()) {
    record.line = line_;
    std::size_t count = 0;
    bool endOfRecord = false;
    bool anyContent = false;
    while (!endOfRecord) {
      // Strings left from the last record are cleared and refilled; the resize below cuts off
      // those that a shorter record does not use.
      if (count == record.fields.size()) record.fields.emplace_back();
      std::string& field = record.fields[count++];
      field.clear();
      if (i < text.size() && text[i] == '"') {
        anyContent = true;
        ++i;
        for (;;) {
          const std::size_t quote = text.find('"', i);
          if (quote == std::string_view::npos) {
            error_ = "line " + std::to_string(record.line) + ": a quoted field is not closed";
            return false;
          }
          const std::string_view part = text.substr(i, quote - i);
          // Line breaks inside quotes must count too, or the line numbers of later records and
          // errors would be too low.
          for (char c : part) {
            if (c == '\n') ++line_;
          }
          field.append(part);
          i = quote + 1;
          if (i < text.size() && text[i] == '"') {
            field.push_back('"');
            ++i;
          } else {
            break;
          }
        }
        if (i < text.size() && !endsField(text[i])) {
          error_ = "line " + std::to_string(line_) + ": text after a closing quote";
          return false;
        }
      }
      // After a closing quote this loop stops at once, since only a comma, a line end or the end
      // of the text gets past the check above.
      const std::size_t start = i;
      while (i < text.size() && !endsField(text[i])) {
        if (text[i] == '"') {
          error_ = "line " + std::to_string(line_) + ": a quote inside an unquoted field";
          return false;
        }
        ++i;
      }
      if (i > start) {
        anyContent = true;
        field.append(text.substr(start, i - start));
      }
      if (i >= text.size()) {
        endOfRecord = true;
      } else if (text[i] == ',') {
        // One more field follows a comma even at the end of the text: "a," gives a and an empty
        // field.
        anyContent = true;
        ++i;
      } else {
        if (text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
        ++line_;
        endOfRecord = true;
      }
    }
    // A line holding just "" is not blank: it gives a record with one empty field.
    if (anyContent) {
      record.fields.resize(count);
      at_ = i;
      return true;
    }
  }
  at_ = i;
  return false;
}

CsvParse parseCsv(std::string_view text) {
  CsvParse out;
  CsvReader reader(text);
  CsvRecord record;
  while (reader.next(record))
    out.records.push_back(record);
  out.error = reader.error();
  return out;
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(',');
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
    } else {
      out.push_back('"');
      for (char c : f) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
      }
      out.push_back('"');
    }
  }
  out.push_back('\n');
  return out;
}

namespace {

// True when a spreadsheet would run `cell` as a formula, or it starts with the quote itself.
bool needsQuoteMark(std::string_view cell) {
  // The ' is a leader too, so that dropping one gives back the cell: 'a is written as ''a and read
  // as 'a.
  static constexpr std::array<std::string_view, 11> kLeaders = {
      "=", "+", "-", "@", "\t", "\r", "'", "\uFF1D", "\uFF0B", "\uFF0D", "\uFF20"};
  for (std::string_view leader : kLeaders) {
    if (cell.substr(0, leader.size()) == leader) return true;
  }
  return false;
}

}  // namespace

std::string toSpreadsheetCell(std::string_view cell) {
  return needsQuoteMark(cell) ? "'" + std::string(cell) : std::string(cell);
}

void appendSpreadsheetField(std::string& out, std::string_view cell) {
  const bool quoted = cell.find_first_of(",\"\r\n") != std::string_view::npos;
  if (quoted) out.push_back('"');
  // The mark goes inside the double quotes: =1,2 becomes "'=1,2".
  if (needsQuoteMark(cell)) out.push_back('\'');
  if (!quoted) {
    out.append(cell);
    return;
  }
  for (std::size_t at = 0;;) {
    const std::size_t quote = cell.find('"', at);
    out.append(cell.substr(at, quote == std::string_view::npos ? quote : quote + 1 - at));
    if (quote == std::string_view::npos) break;
    out.push_back('"');
    at = quote + 1;
  }
  out.push_back('"');
}

std::string fromSpreadsheetCell(std::string_view cell) {
  if (!cell.empty() && cell.front() == '\'') cell.remove_prefix(1);
  return std::string(cell);
}

}  // namespace qinghe::server
