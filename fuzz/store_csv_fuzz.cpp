// The CSV reader and the store import on any text. What parses writes back to the same
// records, and the stores an import accepts keep the rule of texts and export and import again
// unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "server/csv/csv.h"
#include "server/csv/store_csv.h"
#include "server/stores/text_rules.h"
#include "server/text/text_trim.h"

namespace {

using namespace qinghe::server;

constexpr std::int64_t kNow = 1700000000;

bool sameStore(const Store& a, const Store& b) {
  return a.key == b.key && a.name == b.name && a.types == b.types && a.phone == b.phone &&
         a.address == b.address && a.county == b.county && a.town == b.town && a.lat == b.lat &&
         a.lon == b.lon && a.openingHours == b.openingHours && a.restDays == b.restDays &&
         a.url == b.url && a.directions == b.directions && a.cardsAccepted == b.cardsAccepted &&
         a.ownerProposed == b.ownerProposed && a.createdBy == b.createdBy &&
         a.createdAt == b.createdAt && a.state == b.state && a.reviewNote == b.reviewNote &&
         a.videoIds == b.videoIds;
}

void checkCsv(std::string_view text) {
  const CsvParse parsed = parseCsv(text);
  if (parsed.error) {
    FUZZ_CHECK(parsed.error->starts_with("line "));
    return;
  }
  int line = 0;
  for (const CsvRecord& record : parsed.records) {
    FUZZ_CHECK(record.line > line);
    line = record.line;
    FUZZ_CHECK(!record.fields.empty());
    // A record of one empty field is a blank line when written; the store files never hold one.
    if (record.fields.size() == 1 && record.fields[0].empty()) continue;
    // Written after a header line, as every record of a store file is (a first line may
    // begin with a byte order mark, which the reader drops).
    const CsvParse back = parseCsv("header\n" + csvLine(record.fields));
    FUZZ_CHECK(!back.error);
    FUZZ_CHECK(back.records.size() == 2);
    FUZZ_CHECK(back.records[1].fields == record.fields);
  }
}

void checkImport(std::string_view text) {
  const StoreCsvRead read = readStoreCsv(text, kNow);
  for (const std::string& error : read.errors)
    FUZZ_CHECK(error.starts_with("line "));
  if (read.stores.empty()) return;
  std::vector<StoreRow> rows;
  for (const Store& store : read.stores) {
    FUZZ_CHECK(std::fabs(store.lat) <= 90 && std::fabs(store.lon) <= 180);
    // Every text the import takes keeps the rule of its field, and a name shows something.
    FUZZ_CHECK(storeTextFaults(store).empty());
    FUZZ_CHECK(!isBlank(store.name) && !isBlank(store.county));
    rows.push_back(StoreRow{store});
  }
  const StoreCsvRead again = readStoreCsv(writeStoreCsv(rows), kNow);
  FUZZ_CHECK(again.errors.empty());
  FUZZ_CHECK(again.stores.size() == read.stores.size());
  for (std::size_t i = 0; i < read.stores.size(); ++i)
    FUZZ_CHECK(sameStore(again.stores[i], read.stores[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkCsv(text);
  checkImport(text);
  return 0;
}
