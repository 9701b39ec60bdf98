#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/storage/console_records.h"
#include "server/storage/console_storage.h"
#include "server/storage/open/sql_open.h"
#include "server/storage/storage.h"
#include "server/text/name_pieces.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using namespace std::string_literals;

// The audit text of a store as the library writes it.
std::string libraryText(const Store& s) {
  return storeFields(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Texts a field can hold: JSON's own escapes, every other control character, NUL, DEL, CJK and
// emoji, and bytes that are not UTF-8 (alone, cut short, overlong, surrogates, beyond U+10FFFF).
const std::vector<std::string>& awkwardTexts() {
  static const std::vector<std::string> kTexts = [] {
    std::vector<std::string> t = {"plain",
                                  "",
                                  "\"quoted\"",
                                  "back\\slash\\",
                                  "/slash",
                                  "\b\f\n\r\t",
                                  "nul\0inside"s,
                                  "\x7f del",
                                  "素食🌱店",
                                  "多\n行",
                                  "\xff",
                                  "a\xe6\x97",
                                  "\xe6\x97\xa5\xe6",
                                  "\xc0\xaf overlong",
                                  "\xed\xa0\x80 surrogate",
                                  "\xf4\x90\x80\x80 beyond",
                                  "\x80\x80lead",
                                  "\xf0\x9f\x8c end \xf0\x9f",
                                  "ok\xe2\x82\xac\xe2\x82"};
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
      controls.push_back(static_cast<char>(c));
    t.push_back(controls);
    return t;
  }();
  return kTexts;
}

// A store whose every text field is `text`, but its key.
Store storeOf(const std::string& key, const std::string& text) {
  Store s;
  s.key = key;
  for (auto field : {&Store::name, &Store::phone, &Store::address, &Store::county, &Store::town,
                     &Store::openingHours, &Store::restDays, &Store::url, &Store::directions,
                     &Store::createdBy, &Store::reviewNote})
    s.*field = text;
  s.types = {text, "全素"};
  s.videoIds = {text};
  return s;
}

TEST(StoreFieldsText, IsTheLibrarysTextByteForByte) {
  std::vector<Store> stores;
  for (const auto& text : awkwardTexts())
    stores.push_back(storeOf("k", text));
  const double inf = std::numeric_limits<double>::infinity();
  const double kNumbers[] = {0.0,
                             -0.0,
                             1e300,
                             -1e-300,
                             5e-324,
                             1e15,
                             1e16,
                             123456789012345678.0,
                             0.1 + 0.2,
                             -90,
                             22.123456789012345,
                             1e-5,
                             1e-7,
                             std::numeric_limits<double>::max(),
                             inf,
                             -inf,
                             std::numeric_limits<double>::quiet_NaN()};
  for (double n : kNumbers) {
    Store s = storeOf("n", "x");
    s.lat = n;
    s.lon = -n;
    stores.push_back(s);
  }
  const std::int64_t kTimes[] = {0, -1, 4102444800, 1LL << 40};
  for (auto t : kTimes) {
    Store s;
    s.createdAt = t;
    s.cardsAccepted = true;
    s.ownerProposed = true;
    s.state = StoreState::Closed;
    s.types = {};
    stores.push_back(s);
  }
  for (const auto& s : stores) {
    SCOPED_TRACE(libraryText(s));
    std::string text = "before:";
    appendStoreFieldsText(text, s);
    EXPECT_EQ(text, "before:" + libraryText(s));
  }
}

// Stores for an import over a database that holds the first kStored of them: some of those
// changed (a name, types, videos), new ones, a store without a key, one key twice, and stores
// whose text a database may not hold as it is (NUL, bytes that are not UTF-8, -0).
constexpr int kStored = 60;

std::vector<Store> importedStores(bool changed) {
  const auto& texts = awkwardTexts();
  std::vector<Store> out;
  for (int i = 0; i < 300; ++i) {
    const std::string& text = texts[static_cast<std::size_t>(i) % texts.size()];
    Store s;
    s.key = "s" + std::to_string(i);
    s.name = "店" + std::to_string(i) + (changed && i % 3 == 0 ? "改" : "");
    s.types = {"全素", i % 2 ? "中式" : "全素"};
    s.phone = "07-555" + std::to_string(i);
    s.address = i % 10 == 0 ? text : "高雄市左營區";
    s.county = "高雄市";
    s.town = "左營區";
    s.lat = i % 50 == 7 ? -0.0 : 22.6 + i * 1e-5;
    s.lon = 120.3 + i * 1e-5;
    s.openingHours = "11:00-20:00";
    s.directions = i % 7 == 0 ? "左轉\n\"再\"右轉\\" : "";
    s.cardsAccepted = i % 2;
    s.ownerProposed = i % 3 == 0;
    s.createdBy = i % 4 ? "device-" + std::to_string(i % 17) : "";
    s.createdAt = 1500000000 + i * 7919LL;
    s.state = i % 5 == 0 ? StoreState::Proposed : StoreState::Listed;
    s.reviewNote = changed && i % 4 == 0 ? "改過" : "";
    if (i % 6 == 0) s.videoIds = {"v" + std::to_string(i), "v" + std::to_string(i)};
    if (changed && i % 6 == 0) s.videoIds.push_back("w");
    out.push_back(std::move(s));
  }
  if (changed) {
    out[100].key = "";
    // Renamed twice in one import: by the change above and again here.
    Store twice = out[6];
    twice.name = "六號改了名";
    out.insert(out.begin() + 200, twice);
  }
  return out;
}

// Each store's audit entry of an import holds the store as the storage read it before the write
// and after it, as the library writes its fields, through groups of stores, repeated keys, new
// keys and text the database changes.
TEST(ConsoleImport, AuditEntriesHoldEachStoreAsReadBeforeAndAfterTheWrite) {
  TempDir dir;
  const std::string url = testDatabaseUrl(dir.path(), "a.db");
  auto db = openDatabase(url);
  auto storage = db->connect();
  const auto stored = importedStores(false);
  seedStores(*storage, std::vector<Store>(stored.begin(), stored.begin() + kStored));

  const auto stores = importedStores(true);
  std::map<std::string, std::string> was;
  for (const auto& s : stores) {
    if (auto before = storage->console().store(s.key)) was[s.key] = libraryText(*before);
  }
  const auto keys = storage->console().importStores(stores, {"ada", "新清單", 1700000000});
  ASSERT_EQ(keys.size(), stores.size());

  AuditQuery everything;
  everything.limit = 1000;
  auto log = storage->console().audit(everything).rows;
  std::reverse(log.begin(), log.end());
  ASSERT_EQ(log.size(), stores.size() + 1);
  EXPECT_EQ(log.back().detail, std::to_string(stores.size()) + " 家店");
  std::map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < keys.size(); ++i)
    last[keys[i]] = i;
  std::map<std::string, std::string> after;  // of the entries so far, by key
  for (std::size_t i = 0; i < stores.size(); ++i) {
    const auto& e = log[i];
    SCOPED_TRACE(e.storeKey);
    ASSERT_EQ(e.storeKey, keys[i]);
    EXPECT_EQ(e.action, "import");
    EXPECT_EQ(e.operatorName, "ada");
    EXPECT_EQ(e.reason, "新清單");
    EXPECT_EQ(e.time, 1700000000);
    if (stores[i].key.empty()) {
      EXPECT_FALSE(keys[i].empty());
    }
    const auto earlier = after.find(keys[i]);
    EXPECT_EQ(e.before, earlier != after.end() ? earlier->second : was[keys[i]]);
    if (last[keys[i]] == i) {
      EXPECT_EQ(e.after, libraryText(*storage->console().store(keys[i])));
    } else {
      EXPECT_EQ(nlohmann::json::parse(e.after)["name"], stores[i].name);
    }
    after[keys[i]] = e.after;
  }
  EXPECT_EQ(storage->console().store("s6")->name, "六號改了名");
  EXPECT_EQ(storage->console().store(keys[100])->name, stores[100].name);
  EXPECT_EQ(storage->maintenance().storeCount(), 300);

  // The search's name pieces are those of each store's name now: none left of a name it had
  // earlier in the import or before it.
  auto c = connectSql(url);
  std::set<std::pair<std::int64_t, std::int64_t>> expected, actual;
  {
    auto q = c->prepare("SELECT id, name_folded FROM stores");
    while (q->step()) {
      for (auto piece : namePieces(q->text(1)))
        expected.emplace(static_cast<std::int64_t>(piece), q->integer(0));
    }
  }
  {
    auto q = c->prepare("SELECT piece, store_id FROM store_name_pieces");
    while (q->step())
      actual.emplace(q->integer(0), q->integer(1));
  }
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace qinghe::server::test
