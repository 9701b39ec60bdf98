/*
 * Reads stores out of CSV text and writes them back in the same column order. StoreCsvReader takes
 * the header in its constructor, which fixes the row width; next() then pulls one record at a
 * time, and storeOf turns it into a store or into one error line. Checking goes on after a bad
 * row, so one pass reports the bad rows together, but text that is not CSV replaces them with a
 * single error. storeCsvColumns, storeOf and appendStoreCsvLine share the column positions and
 * must change together.
 */
#include "server/csv/store_csv.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory_resource>
#include <string>
#include <unordered_set>

#include "server/csv/csv.h"
#include "server/geo/geo.h"
#include "server/http/request_fields.h"
#include "server/stores/store_validation.h"
#include "server/stores/taiwan_time.h"
#include "server/stores/text_rules.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

// Empty parts are dropped: "a||b|" gives a and b, and an empty cell gives an empty list.
std::vector<std::string> splitBar(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const auto bar = text.find('|', start);
    const auto part = text.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (!part.empty()) out.emplace_back(part);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

std::string joinBar(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back('|');
    out += items[i];
  }
  return out;
}

// An empty key passes, since all_of holds for no characters; storeOf lets such rows repeat.
bool isKey(const std::string& key) {
  return key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

// The shortest decimal text that reads back as exactly `value`.
std::string exactDegrees(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : formatDegrees(value);
}

// Unix seconds of "YYYY-MM-DD HH:MM:SS" in Taiwan time (UTC+8), as taiwanTime writes them.
std::optional<std::int64_t> parseTaiwanTime(const std::string& text) {
  // A d stands for a digit and the other characters must match as they are. sizeof counts the
  // closing zero, hence the - 1 and a length of 19.
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof kShape - 1) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  // stoi cannot throw here: the shape check left only digits in these places, at most four at a
  // time.
  const auto number = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
  using namespace std::chrono;
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
  // ok() turns down dates such as 2023-02-30, which pass the shape check.
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const std::int64_t days = sys_days(date).time_since_epoch().count();
  // "1970-01-02 00:00:00" gives 86400 - 28800 = 57600.
  return days * 86400 + h * 3600 + mi * 60 + s - 8 * 3600;
}

// The cells of one row by their column names; a cell is given away when it is asked for.
class RowFields : public StoreFieldSource {
 public:
  explicit RowFields(std::vector<std::string>& cells) : cells_(cells) {}
  // Moves the cell out, so a name can be asked for only once; list() leaves its cell as it was.
  std::optional<std::string> text(const std::string& name) override {
    std::string* cell = cellOf(name);
    if (!cell) return std::nullopt;
    return std::move(*cell);
  }
  std::vector<std::string> list(const std::string& name) override {
    const std::string* cell = cellOf(name);
    return cell ? splitBar(*cell) : std::vector<std::string>{};
  }

 private:
  // Searched from the column after the last one found: the fields are asked in column order.
  std::string* cellOf(const std::string& name) {
    const auto& columns = storeCsvColumns();
    // A row of the base columns has 16 cells, so a later name such as owner is not found, rather
    // than read past the end.
    const std::size_t count = std::min(columns.size(), cells_.size());
    for (std::size_t n = 0; n < count; ++n) {
      // next_ equals count after a match in the last column; the remainder brings it back to 0.
      const std::size_t i = (next_ + n) % count;
      if (columns[i] == name) {
        next_ = i + 1;
        return &cells_[i];
      }
    }
    return nullptr;
  }

  std::vector<std::string>& cells_;
  std::size_t next_ = 0;
};

// 是/否 (also 1/0, yes/no, true/false; empty is 否); nullopt for anything else.
std::optional<bool> parseYesNo(const std::string& text) {
  if (text == "是" || text == "1" || text == "yes" || text == "true") return true;
  if (text == "否" || text == "0" || text == "no" || text == "false" || text.empty()) return false;
  return std::nullopt;
}

}  // namespace

const std::vector<std::string>& storeCsvColumns() {
  static const std::vector<std::string> kColumns = {
      "key",   "name",   "types",         "phone",      "address", "county",     "town",
      "lat",   "lon",    "opening_hours", "rest_days",  "url",     "directions", "cards",
      "state", "videos", "created_at",    "created_by", "owner",   "review_note"};
  return kColumns;
}

StoreCsvReader::StoreCsvReader(std::string_view text, std::int64_t now) : reader_(text), now_(now) {
  // Text with no record at all, such as an empty file, is no CSV error, so the missing header is
  // reported here.
  if (!reader_.next(rec_)) {
    if (!reader_.error()) errors_.push_back("line 1: the header line is missing");
    finish();
    return;
  }
  const auto& all = storeCsvColumns();
  const std::vector<std::string> base(all.begin(), all.begin() + kStoreCsvBaseColumns);
  if (rec_.fields != all && rec_.fields != base) {
    std::string expected;
    for (const auto& c : all)
      expected += (expected.empty() ? "" : ",") + c;
    errors_.push_back("line " + std::to_string(rec_.line) + ": the header must be " + expected +
                      " (or its first " + std::to_string(kStoreCsvBaseColumns) + " columns)");
    // The rest is only read for where it is not CSV.
    while (reader_.next(rec_)) {
    }
    finish();
    return;
  }
  recordColumns_ = rec_.fields == all;
  columns_ = rec_.fields.size();
}

void StoreCsvReader::finish() {
  done_ = true;
  // Text that is not CSV is reported alone, wherever it breaks.
  if (reader_.error()) errors_ = {*reader_.error()};
}

// Only good rows count towards `most`, so a call may read many more rows than that. Stores can
// also come with a false result: with five good rows and a `most` of 4, the second call appends
// one and returns false.
bool StoreCsvReader::next(std::vector<Store>& out, std::size_t most) {
  for (std::size_t added = 0; !done_ && added < most;) {
    if (!reader_.next(rec_)) {
      finish();
      break;
    }
    if (auto store = storeOf(rec_)) {
      out.push_back(std::move(*store));
      ++added;
    }
  }
  return !done_;
}

std::optional<Store> StoreCsvReader::storeOf(CsvRecord& rec) {
  const std::string where = "line " + std::to_string(rec.line) + ": ";
  // The cells are used by fixed index below, so a row of another width must stop here. Its key is
  // not remembered, so a later row may use it.
  if (rec.fields.size() != columns_) {
    errors_.push_back(where + "expected " + std::to_string(columns_) + " fields, found " +
                      std::to_string(rec.fields.size()));
    return std::nullopt;
  }
  auto& f = rec.fields;
  for (auto& cell : f) {
    if (!cell.empty() && cell.front() == '\'') cell.erase(0, 1);  // fromSpreadsheetCell in place
  }
  std::vector<std::string> problems;
  for (const auto& v : f) {
    if (!isValidUtf8(v)) problems.push_back("a field is not valid UTF-8");
  }
  std::string key = std::move(f[0]);
  if (!isKey(key)) problems.push_back("key must be letters, digits, \"_\" or \"-\" (at most 64)");
  // A key is remembered even when its row turns out bad, so a second row with it is still
  // reported. seen_ holds its own copy, as key is moved away below.
  if (!key.empty() && !seen_.emplace(std::string_view(key)).second)
    problems.push_back("key repeats an earlier row");
  RowFields fields(f);
  // Asking for a cell through text() empties it, so the cells read by index further down must be
  // ones that validateStore does not take that way.
  auto checked = validateStore(fields, csvImportPolicy(), {});
  Store& s = checked.store;
  s.key = std::move(key);
  // The problems of the values come before those of the record columns, the text rules after.
  auto texts = std::find_if(checked.problems.begin(), checked.problems.end(),
                            [](const StoreProblem& p) { return p.rule == StoreRule::TextRule; });
  // The split is by position: whatever follows the first text rule problem goes to the back with
  // it.
  for (auto p = checked.problems.begin(); p != texts; ++p)
    problems.push_back(std::move(p->message));
  const auto cards = parseYesNo(f[13]);
  if (!cards) problems.push_back("cards must be 是 or 否");
  s.cardsAccepted = cards.value_or(false);
  auto state =
      f[14].empty() ? std::optional<StoreState>(StoreState::Listed) : storeStateFromText(f[14]);
  if (!state) problems.push_back("state must be listed, proposed, rejected or closed");
  s.state = state.value_or(StoreState::Listed);
  s.videoIds = splitBar(f[15]);
  s.createdAt = now_;
  // Cells 16 to 19 exist only in a file with all the columns.
  if (recordColumns_) {
    if (!f[16].empty()) {
      const auto at = parseTaiwanTime(f[16]);
      if (!at) problems.push_back("created_at must be YYYY-MM-DD HH:MM:SS (Taiwan time)");
      s.createdAt = at.value_or(now_);
    }
    s.createdBy = std::move(f[17]);
    if (!s.createdBy.empty() && !isValidDeviceId(s.createdBy))
      problems.push_back("created_by must be a device id (printable ASCII, at most 128)");
    const auto owner = parseYesNo(f[18]);
    if (!owner) problems.push_back("owner must be 是 or 否");
    s.ownerProposed = owner.value_or(false);
    s.reviewNote = std::move(f[19]);
  }
  for (auto p = texts; p != checked.problems.end(); ++p)
    problems.push_back(std::move(p->message));
  // The texts that only the CSV carries.
  const auto textRule = [&](TextField field, std::string_view text) {
    const auto fault = textFault(field, text);
    if (fault) problems.push_back(std::string(columnOf(field)) + " " + faultText(field, *fault));
    return !fault;
  };
  // Stops at the first bad id, so that a row does not get a message for each of its videos.
  for (const auto& id : s.videoIds) {
    if (!textRule(TextField::VideoId, id)) break;
  }
  textRule(TextField::ReviewNote, s.reviewNote);
  if (!problems.empty()) {
    std::string joined;
    for (const auto& p : problems)
      joined += (joined.empty() ? "" : "; ") + p;
    errors_.push_back(where + joined);
    return std::nullopt;
  }
  // s is a reference, so without the move the store would be copied.
  return std::move(s);
}

StoreCsvRead readStoreCsv(std::string_view text, std::int64_t now) {
  StoreCsvReader reader(text, now);
  StoreCsvRead out;
  out.recordColumns = reader.recordColumns();
  // A row takes at least one line: the stores are never moved as they are added.
  out.stores.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (reader.next(out.stores, out.stores.max_size())) {
  }
  // Copied only after the loop, as reaching the end of the text can still replace the errors.
  out.errors = reader.errors();
  return out;
}

std::string storeCsvHeader() {
  return csvLine(storeCsvColumns());
}

void appendStoreCsvLine(std::string& out, const Store& s) {
  const auto cell = [&out](std::string_view text, char end = ',') {
    appendSpreadsheetField(out, text);
    out.push_back(end);
  };
  cell(s.key);
  cell(s.name);
  cell(joinBar(s.types));
  cell(s.phone);
  cell(s.address);
  cell(s.county);
  cell(s.town);
  // A negative position starts with "-" and so gets the mark: -70.5 is written as '-70.5, and
  // storeOf takes the mark off before the values are checked.
  cell(exactDegrees(s.lat));
  cell(exactDegrees(s.lon));
  cell(s.openingHours);
  cell(s.restDays);
  cell(s.url);
  cell(s.directions);
  cell(s.cardsAccepted ? "是" : "否");
  cell(toText(s.state));
  cell(joinBar(s.videoIds));
  cell(taiwanTime(s.createdAt));
  cell(s.createdBy);
  cell(s.ownerProposed ? "是" : "否");
  // Ends the line in place of a comma, which would read back as one more field and fail the width
  // check.
  cell(s.reviewNote, '\n');
}

std::string writeStoreCsv(const std::vector<StoreRow>& rows) {
  std::string out = storeCsvHeader();
  for (const auto& row : rows)
    appendStoreCsvLine(out, row.store);
  return out;
}

}  // namespace qinghe::server
