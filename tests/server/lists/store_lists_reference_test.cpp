// The store lists (nearby, area, search) against a brute-force reference: every store of a
// seeded random database filtered and sorted in full, page after page, for many positions,
// filters and orders, before and after writes through another connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "lists/shared_lists.h"
#include "server/api/api.h"
#include "server/api/api_records.h"
#include "server/geo/geo.h"
#include "server/text/text_fold.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using nlohmann::json;

// What the reference knows of a store.
struct ModelStore {
  Store store;
  std::map<std::string, int> stars;       // device -> stars
  std::set<std::string> closedReporters;  // devices that reported kind 2
};

// The expected content of the database, held in memory. Nothing keeps the two in step by itself: a
// test that writes to the database must make the same change here. Seeded stores come first, and
// proposals are appended after them.
struct Model {
  std::vector<ModelStore> stores;

  // The reference points into `stores`, so a later push_back may leave it dangling. An unknown key
  // throws, which ends the test rather than comparing against nothing.
  ModelStore& byKey(const std::string& key) {
    for (auto& s : stores) {
      if (s.store.key == key) return s;
    }
    throw std::runtime_error("no store " + key);
  }
};

// Derives the totals afresh from the single ratings, so that the reference shares no running sums
// with the lists under test. Ratings of 4 and 3 give sum 7 and count 2.
StoreRow rowOf(const ModelStore& m, const StoreQuery& q) {
  StoreRow row;
  row.store = m.store;
  for (const auto& [device, stars] : m.stars) {
    row.ratingSum += stars;
    ++row.ratingCount;
  }
  // A set holds each device once, so several reports from one device count as one.
  row.closedDevices = static_cast<std::int64_t>(m.closedReporters.size());
  // The name order has no origin to measure from, so the distance keeps its default there.
  if (q.order != StoreOrder::Name) {
    row.distance = distanceMetres(m.store.lat, m.store.lon, q.originLat, q.originLon);
  }
  return row;
}

// The filters must all hold together, but within `types` one hit is enough: {"中式", "火鍋"} accepts a
// store that has either. An unset filter or an empty `types` lets every listed store through.
bool matches(const ModelStore& m, const StoreQuery& q) {
  const Store& s = m.store;
  if (s.state != StoreState::Listed) return false;
  if (q.county && s.county != *q.county) return false;
  if (q.town && s.town != *q.town) return false;
  if (!q.types.empty()) {
    bool any = false;
    for (const auto& t : q.types)
      any = any || std::find(s.types.begin(), s.types.end(), t) != s.types.end();
    if (!any) return false;
  }
  // Only the store's name is folded here; the query's part must arrive folded already, as cases()
  // makes it.
  if (q.foldedNamePart && foldForSearch(s.name).find(*q.foldedNamePart) == std::string::npos) {
    return false;
  }
  return true;
}

// Every matching store in list order (the query's keyset is ignored).
std::vector<StoreRow> reference(const Model& model, const StoreQuery& q) {
  std::vector<StoreRow> rows;
  for (const auto& m : model.stores) {
    if (matches(m, q)) rows.push_back(rowOf(m, q));
  }
  // Each order fills the same four places, because the lambda can return only one tuple type;
  // unused places hold a constant and so never decide. The score is negated to put high ones
  // first: -5 sorts before -4. The key comes last and is unique, so no two rows are equal and the
  // result doesn't depend on std::sort being unstable.
  auto sortKey = [&](const StoreRow& r) {
    const std::int64_t score = roundedScore(r.ratingSum, r.ratingCount);
    switch (q.order) {
      case StoreOrder::Distance:
        return std::make_tuple(std::int64_t{0}, r.distance, std::string(), r.store.key);
      case StoreOrder::RatingThenDistance:
        return std::make_tuple(-score, r.distance, std::string(), r.store.key);
      case StoreOrder::Name:
        break;
    }
    return std::make_tuple(std::int64_t{0}, std::int64_t{0}, r.store.name, r.store.key);
  };
  std::sort(rows.begin(), rows.end(),
            [&](const StoreRow& a, const StoreRow& b) { return sortKey(a) < sortKey(b); });
  return rows;
}

// The fields the lists show, as one line.
std::string describe(const StoreRow& row) {
  return summaryRecord(row).dump();
}

// Walks every page of `q` as the API does (the keyset from the last row of each page) and
// compares each page with the reference.
void expectPagesMatch(Storage& storage, const Model& model, StoreQuery q) {
  // The reference is sorted once for the whole walk, and `at` counts the rows already seen. `q` is
  // a copy because its keyset moves on with each page.
  const auto expected = reference(model, q);
  std::size_t at = 0;
  for (int page = 0;; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const auto got = storage.app().findStores(q);
    // The total covers every match, not just those after the keyset, so it must be the same on
    // each page.
    EXPECT_EQ(got.total, static_cast<std::int64_t>(expected.size()));
    std::vector<std::string> want, have;
    // The last page may be short: with 23 matches and a limit of 10, the third page covers rows 20
    // to 22.
    for (std::size_t i = at; i < std::min(expected.size(), at + static_cast<std::size_t>(q.limit));
         ++i) {
      want.push_back(describe(expected[i]));
    }
    for (const auto& row : got.rows)
      have.push_back(describe(row));
    ASSERT_EQ(have, want);
    at += got.rows.size();
    // A page that ends exactly on the last match must already say there is no more: with 20
    // matches and a limit of 10, that is the second page.
    EXPECT_EQ(got.more, at < expected.size());
    // An empty page also ends the walk, since back() below needs a row.
    if (!got.more || got.rows.empty()) break;
    ASSERT_LT(page, 400) << "pages do not end";
    const auto& last = got.rows.back();
    // The keyset carries the values of every order, and the score is rounded just as in the sort
    // key. An unrounded score would put the next page's start in the wrong place among stores that
    // tie.
    q.after = StoreKeyset{roundedScore(last.ratingSum, last.ratingCount), last.distance,
                          last.store.name, last.store.key};
  }
  EXPECT_EQ(at, expected.size());
}

const std::vector<std::string> kCounties = {"台北市", "高雄市", "台東縣"};
const std::map<std::string, std::vector<std::string>> kTowns = {
    {"台北市", {"中正區", "大安區", "信義區"}},
    {"高雄市", {"左營區", "前金區"}},
    {"台東縣", {"台東市"}}};
const std::vector<std::string> kTypes = {"全素", "蛋奶素", "中式", "小吃", "火鍋"};
// Names with shared parts, variant spellings, full-width letters and repeats.
const std::vector<std::string> kNames = {
    "臺北素食", "台北素食", "ＡＢＣ素食", "abc蔬食", "Abc 小館", "菩提",       "菩提園", "素",
    "裏山蔬食", "裡山小吃", "青禾坊",     "一葉",    "一葉",     "蓮心素食館", "素食館", "館素"};

// Every draw comes from the one generator, so adding, removing or moving a draw changes all the
// stores made after it.
Store randomStore(std::mt19937& rng, int serial) {
  // Gives 0 to n - 1; n must be above zero.
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::uniform_real_distribution<double> unit(-1, 1);
  Store s;
  char key[16];
  // The random part keeps key order apart from the order of insertion. It may repeat, so the
  // serial number appended next helps tell keys apart.
  std::snprintf(key, sizeof key, "r%05x", static_cast<unsigned>(rng() % 0xfffff));
  s.key = std::string(key) + std::to_string(serial);
  s.name = kNames[static_cast<std::size_t>(below(static_cast<int>(kNames.size())))];
  if (below(3) == 0) s.name += std::to_string(below(5));
  // Each type is taken with a chance of one in three, so some stores have several and about 13%
  // ((2/3)^5) have none.
  for (const auto& t : kTypes) {
    if (below(3) == 0) s.types.push_back(t);
  }
  if (below(40) == 0) s.types.push_back("外星素");  // a type missing from the type list
  std::shuffle(s.types.begin(), s.types.end(), rng);
  // The second below(10) is a new draw, made only when the first is 6 or more. The shares are thus
  // 60%, then 0.4 * 0.8 = 32%, then 8%, which gives lists of very different lengths.
  s.county = kCounties[static_cast<std::size_t>(below(10) < 6 ? 0 : below(10) < 8 ? 1 : 2)];
  const auto& towns = kTowns.at(s.county);
  s.town = towns[static_cast<std::size_t>(below(static_cast<int>(towns.size())))];
  s.phone = "0" + std::to_string(below(9)) + "-" + std::to_string(1000000 + below(8999999));
  s.address = s.county + s.town + "測試路" + std::to_string(below(300)) + "號";
  if (below(6) == 0) s.address = s.county + "別區測試路1號";  // starts with the county only
  if (below(6) == 0) s.address = "測試路" + std::to_string(below(300)) + "號";
  // The place is drawn independently of the county, so a county's stores may lie anywhere and the
  // county filter can't be replaced by a search around a position.
  const int place = below(100);
  if (place < 70) {  // clustered around a few centres
    const double centres[3][2] = {{25.04, 121.53}, {22.63, 120.30}, {22.75, 121.14}};
    const auto& c = centres[below(3)];
    s.lat = c[0] + unit(rng) * 0.05;
    s.lon = c[1] + unit(rng) * 0.05;
  } else if (place < 80) {  // a few shared spots: equal distances, ties broken by key
    // Three points, at latitudes 25.04, 25.041 and 25.042. The first two are also origins in
    // cases(), where these stores lie at distance 0.
    s.lat = 25.04 + 0.001 * below(3);
    s.lon = 121.53;
  } else if (place < 95) {  // anywhere
    s.lat = unit(rng) * 89.9;
    s.lon = unit(rng) * 180;
  } else {  // next to the antimeridian and the poles
    // The offsets stay within the valid ranges: latitudes near a pole run from 89.1 to 89.9 on
    // either side, and longitudes from 179.91 to 179.99.
    s.lat = below(2) ? unit(rng) * 0.5 : (below(2) ? 89.5 : -89.5) + unit(rng) * 0.4;
    s.lon = (below(2) ? 179.95 : -179.95) + unit(rng) * 0.04;
  }
  // Six decimals are steps of about 11 cm in latitude, finer than the whole metres in which
  // distances are compared.
  s.lat = std::round(s.lat * 1e6) / 1e6;
  s.lon = std::round(s.lon * 1e6) / 1e6;
  if (below(8) == 0) s.createdBy = "maker-" + std::to_string(below(20));
  s.createdAt = 1600000000 + serial;
  // Of the 20 values, 0 to 16 are listed, 17 and 18 proposed and 19 rejected. The last two kinds
  // must stay out of every list.
  const int state = below(20);
  s.state = state < 17   ? StoreState::Listed
            : state < 19 ? StoreState::Proposed
                         : StoreState::Rejected;
  if (below(10) == 0)
    s.videoIds = {"vid" + std::to_string(below(5)), "vid" + std::to_string(5 + below(5))};
  return s;
}

// Fills a database and the model with the same random data. Tests write through `writer_` and read
// through `reader_`, so a change has to reach the lists from another connection.
class StoreListsReference : public ::testing::Test {
 protected:
  void SetUp() override {
    url_ = testDatabaseUrl(dir_.path(), "ref.db");
    db_ = openDatabase(url_);
    SeedData seed;
    for (const auto& county : kCounties)
      seed.areas.push_back({county, kTowns.at(county)});
    seed.restaurantTypes = kTypes;
    // The fixed seed repeats the same data on every run, so a failing case can be run again.
    std::mt19937 rng(20240607);
    for (int i = 0; i < 900; ++i) {
      ModelStore m;
      m.store = randomStore(rng, i);
      seed.stores.push_back(m.store);
      model_.stores.push_back(std::move(m));
    }
    for (auto& m : model_.stores) {
      if (m.store.state == StoreState::Rejected) continue;
      const int raters = static_cast<int>(rng() % 4);
      for (int r = 0; r < raters; ++r) {
        const std::string device = "rater-" + std::to_string(rng() % 30);
        const int stars = 1 + static_cast<int>(rng() % 5);
        // A device drawn twice for a store keeps its first rating, and the second is left out of
        // both the model and the seed. Adding it to only one of them would make the sums differ.
        if (m.stars.count(device)) continue;
        m.stars[device] = stars;
        seed.ratings.push_back({m.store.key, device, stars});
      }
      // About one store in six gets three reports from a pool of four devices, so repeats occur.
      // Kinds run from 1 to 3 and only kind 2 counts: two of kind 2 from reporter-1 and one of
      // kind 1 from reporter-3 make a closed count of 1.
      if (rng() % 6 == 0) {
        for (int r = 0; r < 3; ++r) {
          Report report;
          report.storeKey = m.store.key;
          report.device = "reporter-" + std::to_string(rng() % 4);
          report.kind = 1 + static_cast<int>(rng() % 3);
          report.time = 1600000000 + r;
          if (report.kind == 2) m.closedReporters.insert(report.device);
          seed.reports.push_back(report);
        }
      }
    }
    writer_ = db_->connect();
    writer_->maintenance().seed(seed);
    reader_ = db_->connect();
  }

  // Nearby, area and search queries as the API makes them, from several positions.
  std::vector<std::pair<std::string, StoreQuery>> cases() const {
    // Each name goes into the failure trace, so it states what sets the query apart. There are 8 *
    // (5 * 2 * 3 + 9 * 2) = 384 queries with a position and 5 * (3 + 6) = 45 by area.
    std::vector<std::pair<std::string, StoreQuery>> out;
    const std::pair<double, double> origins[] = {{25.04, 121.53}, {25.041, 121.53}, {22.63, 120.30},
                                                 {-33.9, 151.2},  {0.2, 179.99},    {89.7, 20},
                                                 {-89.9, -170},   {60, -100}};
    // No filter, one type, either of two, a type that few stores have and the type list lacks, and
    // one that no store has, whose list must come back empty with total 0.
    const std::vector<std::vector<std::string>> typeFilters = {
        {}, {"全素"}, {"中式", "火鍋"}, {"外星素"}, {"沒有這種"}};
    for (const auto& [lat, lon] : origins) {
      const std::string at = std::to_string(lat) + "," + std::to_string(lon);
      for (const auto& types : typeFilters) {
        for (auto order : {StoreOrder::Distance, StoreOrder::RatingThenDistance}) {
          for (const std::optional<std::string>& county :
               {std::optional<std::string>(), std::optional<std::string>("台北市"),
                std::optional<std::string>("台東縣")}) {
            StoreQuery q;
            q.originLat = lat;
            q.originLon = lon;
            q.order = order;
            q.types = types;
            q.county = county;
            out.push_back({"nearby " + at + " " + county.value_or("*") + " " +
                               std::to_string(types.size()) + " types, order " +
                               std::to_string(static_cast<int>(order)),
                           q});
          }
        }
      }
      // The texts run from one character to a whole name. "館素" has characters that "素食館" also has,
      // but in another order, so that name must not match; the last text matches nothing.
      for (const char* text :
           {"素食", "菩提", "abc", "台北", "素", "葉", "館素", "蓮心素食館", "沒有這家"}) {
        for (auto order : {StoreOrder::Distance, StoreOrder::RatingThenDistance}) {
          StoreQuery q;
          q.originLat = lat;
          q.originLon = lon;
          q.order = order;
          q.foldedNamePart = foldForSearch(text);
          out.push_back({std::string("search ") + text + " " + at + ", order " +
                             std::to_string(static_cast<int>(order)),
                         q});
        }
      }
    }
    for (const auto& types : typeFilters) {
      for (const auto& county : kCounties) {
        StoreQuery q;
        q.order = StoreOrder::Name;
        q.county = county;
        q.types = types;
        // The query for the whole county is copied out before the loop below sets a town on the
        // same `q`; after it, the county would be narrowed to its last town.
        out.push_back({"area " + county + " " + std::to_string(types.size()) + " types", q});
        for (const auto& town : kTowns.at(county)) {
          q.town = town;
          out.push_back({"area " + county + town + " " + std::to_string(types.size()), q});
        }
      }
    }
    return out;
  }

  void expectAllCasesMatch() {
    for (auto [name, q] : cases()) {
      SCOPED_TRACE(name);
      expectPagesMatch(*reader_, model_, q);
      // A failed ASSERT in expectPagesMatch leaves only that function, so without this check the
      // remaining cases would run on and bury the first difference.
      if (HasFatalFailure()) return;
    }
    // Right answers don't prove that the lists are sound inside, so their own check runs too; what
    // it throws becomes a test failure.
    try {
      sharedLists(url_)->checkInvariants();
    } catch (const std::logic_error& e) {
      ADD_FAILURE() << e.what();
    }
  }

  // Members are destroyed from the last to the first: the storages go before the database they
  // came from, and the directory goes last.
  TempDir dir_;
  std::string url_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<Storage> writer_;
  std::unique_ptr<Storage> reader_;
  Model model_;
};

TEST_F(StoreListsReference, EveryPageOfEveryListMatchesAFullSort) {
  expectAllCasesMatch();
}

TEST_F(StoreListsReference, ListsFollowWritesMadeThroughAnotherConnection) {
  // Read once, so that the writes change lists already read.
  StoreQuery first;
  first.order = StoreOrder::RatingThenDistance;
  ASSERT_FALSE(reader_->app().findStores(first).rows.empty());
  std::mt19937 rng(99);
  std::int64_t now = 1700000000;
  // Ratings change scores (and so the rating order); reports of kind 2 the closed count.
  for (int i = 0; i < 60; ++i) {
    // Each write is made twice, through `writer_` and on the model. Only five devices rate here,
    // so one may rate a store again; its new stars then replace the old ones in the model.
    auto& m = model_.stores[rng() % model_.stores.size()];
    if (m.store.state == StoreState::Rejected) continue;
    const std::string device = "late-" + std::to_string(rng() % 5);
    const int stars = 1 + static_cast<int>(rng() % 5);
    ASSERT_EQ(writer_->app().rate(device, m.store.key, stars, ++now), kDone);
    m.stars[device] = stars;
    if (i % 3 == 0) {
      writer_->app().report(device, m.store.key, 2, "", ++now, 1);
      m.closedReporters.insert(device);
    }
  }
  // Proposals, then approvals and rejections.
  std::vector<std::string> proposed;
  for (int i = 0; i < 20; ++i) {
    Store s = randomStore(rng, 5000 + i);
    s.createdBy = "proposer";
    s.createdAt = ++now;
    s.videoIds.clear();
    ModelStore m;
    m.store = s;
    // The key comes from propose(), and the state is set to Proposed below, so the key and state
    // that randomStore drew don't enter the model.
    m.store.key = writer_->app().propose(s);
    m.store.state = StoreState::Proposed;
    proposed.push_back(m.store.key);
    model_.stores.push_back(std::move(m));
  }
  for (std::size_t i = 0; i < proposed.size(); ++i) {
    // Every fourth proposal is rejected: 5 of the 20, with 15 joining the lists.
    const auto verdict = i % 4 == 3 ? StoreState::Rejected : StoreState::Listed;
    ASSERT_EQ(writer_->console().review(proposed[i], verdict, testOperator("ok")), kDone);
    model_.byKey(proposed[i]).store.state = verdict;
  }
  // Imports replace stores: new names, types, places, counties and states.
  std::vector<Store> replaced;
  for (int i = 0; i < 40; ++i) {
    // Only the 900 seeded stores are drawn, not the proposals behind them. A store may be drawn
    // twice; both versions are then imported, and the model ends with the later one.
    auto& m = model_.stores[rng() % 900];
    Store s = randomStore(rng, 9000 + i);
    // The key, maker and creation time stay those of the old store. Only `m.store` is replaced, so
    // the model expects ratings and closed reports to outlive an import.
    s.key = m.store.key;
    s.createdBy = m.store.createdBy;
    s.createdAt = m.store.createdAt;
    // At least 8 of the 40 are listed whatever state was drawn, including stores that were out of
    // the lists before.
    if (i % 5 == 0) s.state = StoreState::Listed;
    m.store = s;
    replaced.push_back(s);
  }
  writer_->console().importStores(replaced, testOperator());
  expectAllCasesMatch();
}

// The first rating of a list where nobody rated yet: the only score of its kind.
TEST(StoreListsUpdates, ARatingMovesAStoreToTheTopOfARatingOrderAlreadyRead) {
  TempDir dir;
  auto db = openDatabase(testDatabaseUrl(dir.path(), "u.db"));
  SeedData seed;
  seed.areas = {{"台北市", {"中正區"}}};
  for (int i = 0; i < 3; ++i) {
    Store s;
    s.key = "u" + std::to_string(i);
    s.name = s.key;
    s.county = "台北市";
    s.town = "中正區";
    // Steps of about 1.1 km northwards from the origin, so with no ratings the distance alone
    // gives u0, u1, u2.
    s.lat = 25.0 + 0.01 * i;
    s.lon = 121.5;
    seed.stores.push_back(s);
  }
  db->connect()->maintenance().seed(seed);
  auto reader = db->connect();
  StoreQuery q;
  q.order = StoreOrder::RatingThenDistance;
  q.originLat = 25.0;
  q.originLon = 121.5;
  auto keys = [&] {
    std::vector<std::string> out;
    for (const auto& row : reader->app().findStores(q).rows)
      out.push_back(row.store.key);
    return out;
  };
  EXPECT_EQ(keys(), (std::vector<std::string>{"u0", "u1", "u2"}));
  ASSERT_EQ(db->connect()->app().rate("d", "u2", 5, 1), kDone);
  EXPECT_EQ(keys(), (std::vector<std::string>{"u2", "u0", "u1"}));
  // The same device rates u2 again, which takes it from 5 down to 1. With u0 at 3, both rated
  // stores come before the unrated u1, although u1 is nearer than u2.
  ASSERT_EQ(db->connect()->app().rate("d", "u2", 1, 2), kDone);
  ASSERT_EQ(db->connect()->app().rate("d", "u0", 3, 3), kDone);
  EXPECT_EQ(keys(), (std::vector<std::string>{"u0", "u2", "u1"}));
}

// Through the request handler: every page's records and `sum` are those of the reference,
// following the tokens the handler issues, with the county named in another spelling.
TEST_F(StoreListsReference, HandlerPagesMatchTheReference) {
  // One context serves all the pages, since a token must be checked with the same signer that
  // issued it.
  ApiContext context;
  context.tokens = PageTokenSigner("reference-secret-0123456789abcdef");
  // `body` is what a client sends and `query` what the handler should make of it. The two are
  // written by hand and must be changed together.
  struct Case {
    const char* path;
    json body;
    StoreQuery query;
  };
  StoreQuery nearby;
  nearby.county = "台北市";
  nearby.originLat = 25.041;
  nearby.originLon = 121.531;
  nearby.types = {"全素"};
  StoreQuery rated = nearby;
  rated.order = StoreOrder::RatingThenDistance;
  // The copy carries over the type filter, which has to go because this case sends an empty
  // `typename`.
  rated.types = {};
  StoreQuery area;
  area.order = StoreOrder::Name;
  area.county = "台北市";
  area.town = "大安區";
  StoreQuery search;
  search.originLat = 22.63;
  search.originLon = 120.30;
  search.foldedNamePart = foldForSearch("臺北");
  const Case cases[] = {
      {"meal/test/countyallDistance",
       {{"name", "臺北市"}, {"lat2", "25.041"}, {"lon2", "121.531"}, {"typename", "全素"}},
       nearby},
      {"meal/test/countyallDistance",
       {{"name", "台北市"},
        {"lat2", "25.041"},
        {"lon2", "121.531"},
        {"typename", ""},
        {"sort", "2"}},
       rated},
      {"meal/test/countyall", {{"name", "台北市,大安區"}, {"kind", "2"}, {"type", ""}}, area},
      {"meal/test/storesall", {{"name", "臺北"}, {"lat2", "22.63"}, {"lon2", "120.30"}}, search},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(" ") + c.body.dump());
    const auto expected = reference(model_, c.query);
    std::vector<std::string> got;
    std::string token;
    // The bound ends the walk if tokens never run out; the records gathered by then would not
    // equal the reference.
    for (int page = 0; page < 200; ++page) {
      std::string target = std::string("/v1/") + c.path + "?User=ref";
      if (!token.empty()) target += "&pageToken=" + urlencode(token);
      const Response r =
          handleRequest(makeRequest("POST", target, c.body.dump()), *reader_, context);
      ASSERT_EQ(r.status, 200) << r.body;
      const json answer = json::parse(r.body);
      EXPECT_EQ(answer["sum"], expected.size());
      for (const auto& record : answer["result"])
        got.push_back(record.dump());
      // An empty token marks the last page. Until then it goes back with an unchanged body, as a
      // token is honoured only for the filters it was issued for.
      token = answer["nextPageToken"].get<std::string>();
      if (token.empty()) break;
    }
    std::vector<std::string> want;
    for (const auto& row : expected)
      want.push_back(summaryRecord(row).dump());
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace qinghe::server::test
