/*
 * Reads CSV text into records, writes fields back as CSV lines, and marks cells that a spreadsheet
 * might take for formulas. parseCsv goes through the text once with a single index and stops at
 * the first error, leaving the records read so far in the result. The cell functions work on
 * single values, apart from CSV quoting.
 */
#include "server/csv.h"

#include <array>

namespace qinghe::server {

CsvParse parseCsv(std::string_view text) {
  CsvParse out;
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first field.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    CsvRecord record;
    record.line = line;
    std::string field;
    bool endOfRecord = false;
    // Stays false only for a blank line, which is then dropped. A lone "" or a lone comma still
    // makes a record.
    bool anyContent = false;
    while (!endOfRecord) {
      if (i < text.size() && text[i] == '"') {
        anyContent = true;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            out.error = "line " + std::to_string(record.line) + ": a quoted field is not closed";
            return out;
          }
          char c = text[i++];
          if (c == '"') {
            // A doubled quote stands for one, so "a""b" in quotes reads as a"b; a single quote
            // ends the field.
            if (i < text.size() && text[i] == '"') {
              field.push_back('"');
              ++i;
            } else {
              break;
            }
          } else {
            // Line breaks inside quotes belong to the field but still count, so later line numbers
            // stay right.
            if (c == '\n') ++line;
            field.push_back(c);
          }
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          out.error = "line " + std::to_string(line) + ": text after a closing quote";
          return out;
        }
      }
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
        if (text[i] == '"') {
          out.error = "line " + std::to_string(line) + ": a quote inside an unquoted field";
          return out;
        }
        anyContent = true;
        field.push_back(text[i++]);
      }
      record.fields.push_back(std::move(field));
      field.clear();
      if (i >= text.size()) {
        endOfRecord = true;
      } else if (text[i] == ',') {
        anyContent = true;
        // The loop runs again even at the end of the text, so "a," gives two fields, the second
        // empty.
        ++i;
      } else {
        // CR LF, a lone CR and a lone LF each end one record and count as one line.
        if (text[i] == '\r') ++i;
        if (i < text.size() && text[i] == '\n') ++i;
        ++line;
        endOfRecord = true;
      }
    }
    if (anyContent) out.records.push_back(std::move(record));
  }
  return out;
}

std::string csvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(',');
    const std::string& f = fields[i];
    // Quotes only fields that parseCsv could not read back bare.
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

// The apostrophe is itself a leader, so that fromSpreadsheetCell can undo the marking: "+886"
// becomes "'+886", and "'a" becomes "''a", and both come back unchanged. The last four leaders are
// the full-width forms of the first four.
std::string toSpreadsheetCell(std::string_view cell) {
  static constexpr std::array<std::string_view, 11> kLeaders = {
      "=", "+", "-", "@", "\t", "\r", "'", "\uFF1D", "\uFF0B", "\uFF0D", "\uFF20"};
  for (std::string_view leader : kLeaders) {
    if (cell.substr(0, leader.size()) == leader) return "'" + std::string(cell);
  }
  return std::string(cell);
}

std::string fromSpreadsheetCell(std::string_view cell) {
  // Removes one apostrophe at most, whether or not toSpreadsheetCell put it there.
  if (!cell.empty() && cell.front() == '\'') cell.remove_prefix(1);
  return std::string(cell);
}

}  // namespace qinghe::server
