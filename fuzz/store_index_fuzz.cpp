// The store index under a sequence of puts, removes and finds read from the input: after every
// change its invariants hold (StoreIndex::checkInvariants), and every find answers only stores
// the sequence left listed, at most `limit` of them, with the total a full count gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "server/lists/store_index.h"
#include "server/text/text_fold.h"

namespace {

using namespace qinghe::server;

// The empty entry gives stores without a county, and also queries whose county is set but empty,
// which differs from a query with no county at all.
const char* const kCounties[] = {"台北市", "高雄市", "台東縣", ""};
const char* const kTowns[] = {"中正區", "大安區", "左營區", ""};
const char* const kTypes[] = {"全素", "蛋奶素", "中式", "小吃"};
// A small pool, so that name searches often hit. It holds variant spellings (臺北 and 台北, fullwidth
// ＡＢＣ and abc) because names are compared after foldForSearch.
const char* const kNames[] = {"菩提", "素食", "臺北", "台北", "ＡＢＣ",
                              "abc",  "館",   "素",   "一葉", ""};

// The count must be at least 1: the range is inclusive, and count - 1 would wrap around for 0.
std::string pick(FuzzedDataProvider& in, const char* const* options, std::size_t count) {
  return options[in.ConsumeIntegralInRange<std::size_t>(0, count - 1)];
}

// Mostly close to one spot, so that the tree's leaves split deep; now and then anywhere, on
// the edge of the range or beyond it.
double coordinate(FuzzedDataProvider& in, double range, double spot) {
  // Values 3 to 7 fall to the default, so five of the eight choices stay close to the spot.
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return in.ConsumeFloatingPointInRange(-1000.0, 1000.0);
    case 1:
      return in.ConsumeBool() ? range : -range;
    case 2:
      return in.ConsumeFloatingPointInRange(-range, range);
    default:
      // At most 1000 steps of 0.00001 either way, so a latitude around 25.04 lies between 25.03
      // and 25.05.
      return spot + in.ConsumeIntegralInRange(-1000, 1000) * 1e-5;
  }
}

// Builds a row whose key follows from its id alone, so a later put with the same id replaces the
// store's contents but keeps its key.
StoreRow storeOf(FuzzedDataProvider& in, std::int64_t id) {
  StoreRow row;
  row.rowId = id;
  Store& s = row.store;
  s.key = "k" + std::to_string(id);
  // Joins up to three pieces, so a name may be empty, or repeat a piece.
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i)
    s.name += pick(in, kNames, std::size(kNames));
  s.county = pick(in, kCounties, std::size(kCounties));
  s.town = pick(in, kTowns, std::size(kTowns));
  for (const char* type : kTypes) {
    if (in.ConsumeBool()) s.types.push_back(type);
  }
  s.address = s.county + (in.ConsumeBool() ? s.town : "") + "路1號";
  s.lat = coordinate(in, 90, 25.04);
  s.lon = coordinate(in, 180, 121.53);
  // One choice in six is a proposed store, which the index is given like the others but must not
  // list.
  s.state = in.ConsumeIntegralInRange(0, 5) == 0 ? StoreState::Proposed : StoreState::Listed;
  if (in.ConsumeBool()) s.videoIds = {"v1"};
  // The count may be -1, and the sum is a multiple of it: a count of -1 with 5 gives -5, and 70000
  // with 5 gives 350000.
  row.ratingCount = in.ConsumeIntegralInRange<std::int64_t>(-1, 70000);
  row.ratingSum = row.ratingCount * in.ConsumeIntegralInRange<std::int64_t>(0, 5);
  row.closedDevices = in.ConsumeIntegralInRange<std::int64_t>(0, 3);
  return row;
}

// The plain answer that find is measured against. A condition that is not set lets every store
// through, one shared type is enough, and an empty name part is found in any name.
bool matches(const StoreRow& row, const StoreQuery& q) {
  const Store& s = row.store;
  if (q.county && s.county != *q.county) return false;
  if (q.town && s.town != *q.town) return false;
  if (!q.types.empty()) {
    bool any = false;
    for (const auto& t : q.types) {
      for (const auto& u : s.types)
        any = any || t == u;
    }
    if (!any) return false;
  }
  return !q.foldedNamePart || foldForSearch(s.name).find(*q.foldedNamePart) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  StoreIndex index;
  std::map<std::int64_t, StoreRow> listed;  // what the index should hold, by id
  // Each round draws at least the id from the remaining bytes, so the loop ends with the input.
  while (in.remaining_bytes() > 0) {
    // Few ids, so that puts often replace a row and removes often hit one.
    const std::int64_t id = in.ConsumeIntegralInRange<std::int64_t>(1, 120);
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
      case 1: {
        const StoreRow row = storeOf(in, id);
        index.put(row);
        if (row.store.state == StoreState::Listed) {
          listed[id] = row;
        } else {
          // Putting a store that is not listed must also take away a listed one held under the
          // same id.
          listed.erase(id);
        }
        break;
      }
      case 2:
        // The id may be one the index does not hold; the invariants are checked in that case too.
        index.remove(id);
        listed.erase(id);
        break;
      case 3: {
        StoreQuery q;
        if (in.ConsumeBool()) q.county = pick(in, kCounties, std::size(kCounties));
        if (in.ConsumeBool()) q.town = pick(in, kTowns, std::size(kTowns));
        if (in.ConsumeBool()) q.types = {pick(in, kTypes, std::size(kTypes))};
        if (in.ConsumeBool()) q.foldedNamePart = foldForSearch(pick(in, kNames, std::size(kNames)));
        q.originLat = coordinate(in, 90, 25.04);
        q.originLon = coordinate(in, 180, 121.53);
        q.order = static_cast<StoreOrder>(in.ConsumeIntegralInRange(0, 2));
        // A limit of 0 must give no rows but still the full total.
        q.limit = in.ConsumeIntegralInRange(0, 12);
        const bool withPieces = in.ConsumeBool();
        // The pieces as the database would answer them, or none (every name is checked).
        const auto pieces = [&](std::uint64_t, std::uint64_t, std::vector<std::int64_t>& ids) {
          // False tells find that no candidates are offered.
          if (!withPieces) return false;
          // Offers every listed id whatever pieces are asked for, so find has to check the names
          // itself instead of relying on the candidates.
          for (const auto& [storeId, row] : listed)
            ids.push_back(storeId);
          return true;
        };
        Page<StoreRow> page;
        try {
          page = index.find(q, pieces);
        } catch (const std::exception&) {
          FUZZ_CHECK(false);
        }
        FUZZ_CHECK(page.rows.size() <= static_cast<std::size_t>(q.limit));
        std::int64_t count = 0;
        for (const auto& [storeId, row] : listed)
          count += matches(row, q) ? 1 : 0;
        // The total counts all matches and not just the page: with 30 matches and a limit of 12,
        // at most 12 rows come back and the total is 30.
        FUZZ_CHECK(page.total == count);
        for (const auto& row : page.rows) {
          const auto it = listed.find(row.rowId);
          FUZZ_CHECK(it != listed.end());
          FUZZ_CHECK(it->second.store.key == row.store.key);
          // Tests the copy kept in listed, not the returned row, so a row found through outdated
          // contents fails.
          FUZZ_CHECK(matches(it->second, q));
        }
        // Goes on with the while loop and skips the invariant check below, which is meant for puts
        // and removes.
        continue;
      }
    }
    try {
      index.checkInvariants();
    } catch (const std::logic_error& e) {
      // Printed before the failing check, since FUZZ_CHECK(false) does not say which invariant
      // broke.
      std::fprintf(stderr, "%s\n", e.what());
      FUZZ_CHECK(false);
    }
  }
  return 0;
}
