/*
 * Keeps stores, favourites, ratings, reports, videos, activities and settings in a SQL database
 * over one connection. Reads share one store column list and page by keyset; changes to ratings,
 * reports and proposals tell the shared lists after their commit. A store is written singly by
 * writeStore or in bulk by writeStores, which gathers groups of distinct keys, reads what they
 * replace, upserts them, then writes their videos and, at the end, their name pieces. Bulk writes
 * use COPY where the connection offers it and multi-row inserts elsewhere. Both ways of writing
 * leave the transaction to their caller.
 */
#include "server/storage/sql/sql_storage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "server/storage/copy_rows.h"
#include "server/storage/sql_console.h"
#include "server/storage/store_rows.h"
#include "server/storage/transfer_storage.h"
#include "server/text/name_pieces.h"
#include "server/text/pair_sort.h"
#include "server/text/plain_utf8.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

using sql::Connection;
using sql::Statement;
using sql::Transaction;

// Columns 0..20 of every store select.
constexpr const char* kStoreColumns =
    "s.id, s.key, s.name, s.types_json, s.phone, s.address, s.county, s.town, s.lat, s.lon, "
    "s.opening_hours, s.rest_days, s.url, s.directions, s.cards_accepted, s.owner_proposed, "
    "s.created_by, s.created_at, s.state, s.review_note, s.rating_sum, s.rating_count";
// Also the index of the first column a select adds after kStoreColumns: favourites reads its time
// at 22, and copyGroup reads the folded name at 22 and the slot at 23. The list, this count and
// readRow go by position, so they have to change together.
constexpr int kStoreColumnCount = 22;

// The end of an insert of stores that replaces those of the same key; gives each key's id.
constexpr const char* kUpsertStores =
    " ON CONFLICT (key) DO UPDATE SET name = excluded.name, name_folded = excluded.name_folded, "
    "types_json = excluded.types_json, phone = excluded.phone, address = excluded.address, "
    "county = excluded.county, town = excluded.town, lat = excluded.lat, lon = excluded.lon, "
    "opening_hours = excluded.opening_hours, rest_days = excluded.rest_days, url = excluded.url, "
    "directions = excluded.directions, cards_accepted = excluded.cards_accepted, owner_proposed "
    "= excluded.owner_proposed, created_by = excluded.created_by, created_at = "
    "excluded.created_at, state = excluded.state, review_note = excluded.review_note RETURNING "
    "key, id";

using sql::jsonList;
using sql::listFromJson;

// Gives "s" and twelve hex digits taken from the low 48 bits of one 64-bit draw, lowest four bits
// first, so a draw ending in 0x2f gives a key that starts "sf2". Each thread seeds a generator of
// its own on first use, so no lock is needed. Nothing here makes a key unique; freshKey and
// freshKeyOfImport ask the database about that.
std::string newKey() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t v = rng();
  std::string key = "s";
  for (int i = 0; i < 12; ++i) {
    key.push_back(kHex[v & 15]);
    v >>= 4;
  }
  return key;
}

// One object serves three interfaces, so app() and maintenance() return the object itself, while
// console() and transfers() hand out helpers that it owns. All of them work on the same
// connection, and so within whatever transaction is open on it.
class SqlStorage final : public Storage, public AppStorage, public MaintenanceStorage {
 public:
  // c_ refers to what connection_ owns, which works because connection_ is declared before c_ and
  // members are initialised in the order of their declaration. The lists start watching the
  // connection here, and the destructor ends that.
  SqlStorage(std::unique_ptr<Connection> c, std::shared_ptr<StoreLists> lists)
      : connection_(std::move(c)), c_(*connection_), lists_(std::move(lists)) {
    lists_->watch(c_);
  }
  // The body runs before the members are destroyed, so the connection still exists when the lists
  // let go of it.
  ~SqlStorage() override { lists_->unwatch(c_); }
  SqlStorage(const SqlStorage&) = delete;
  SqlStorage& operator=(const SqlStorage&) = delete;

  AppStorage& app() override { return *this; }
  MaintenanceStorage& maintenance() override { return *this; }

  // Gives touch a transaction of its own. The methods that change something for a device call
  // touch directly, inside the transaction they already hold.
  void touchDevice(const std::string& device, std::int64_t now) override {
    Transaction t(c_);
    touch(device, now);
    t.commit();
  }

  Page<StoreRow> findStores(const StoreQuery& query) override { return lists_->find(c_, query); }
  StoreLists* lists() override { return lists_.get(); }

  // Reads the store first, as the later selects need its row id, then adds to it what this device
  // and others did with it. A key that is missing or belongs to a rejected store gives nullopt
  // before anything else is read.
  std::optional<StoreDetail> storeDetail(const std::string& key,
                                         const std::string& device) override {
    std::optional<StoreDetail> detail;
    {
      auto q = c_.prepare(std::string("SELECT ") + kStoreColumns +
                          " FROM stores s WHERE s.key = :key AND s.state != 'rejected'");
      q->bind(":key", key);
      if (!q->step()) return std::nullopt;
      detail.emplace();
      detail->row = readRow(*q);
    }
    const std::int64_t id = detail->row.rowId;
    // add takes a span of rows, so the single row is passed as a span of length one and filled in
    // place.
    extras_.add(c_, std::span(&detail->row, 1));
    {
      auto q = c_.prepare("SELECT stars FROM ratings WHERE device = :device AND store_id = :id");
      q->bind(":device", device).bind(":id", id);
      // A device that has not rated the store leaves deviceStars at its default, which is how the
      // two cases differ for the caller.
      if (q->step()) detail->deviceStars = static_cast<int>(q->integer(0));
    }
    {
      auto q = c_.prepare("SELECT 1 FROM favourites WHERE device = :device AND store_id = :id");
      q->bind(":device", device).bind(":id", id);
      detail->deviceFavourite = q->step();
    }
    {
      auto q = c_.prepare(
          "SELECT kind, count(*) FROM reports WHERE store_id = :id GROUP BY kind ORDER BY kind");
      q->bind(":id", id);
      while (q->step()) {
        detail->reports.push_back({static_cast<int>(q->integer(0)), q->integer(1)});
      }
    }
    {
      // Walks the store's entries of audit_log_store from the newest.
      auto q = c_.prepare(
          "SELECT at FROM audit_log WHERE store_key = :key "
          "AND action IN ('approve', 'correct', 'confirm', 'reopen') ORDER BY id DESC LIMIT 1");
      q->bind(":key", key);
      // Without such an entry checkedAt keeps its default.
      if (q->step()) detail->checkedAt = q->integer(0);
    }
    return detail;
  }

  // Lists a device's favourites newest first, with the key as tie-break so that the order is
  // total. The page goes on from the last row seen, not from a row count, so favourites added
  // meanwhile do not shift the following pages.
  Page<StoreRow> favourites(const std::string& device, const std::optional<TimeKeyset>& after,
                            int limit) override {
    std::string sql = std::string("SELECT ") + kStoreColumns +
                      ", f.created_at FROM favourites f JOIN stores s ON s.id = f.store_id "
                      "WHERE f.device = :device AND s.state != 'rejected'";
    // The time runs downwards and the key upwards; negating the time lets one row comparison serve
    // both. After time 100 and key "sb", a row at 100 with "sc" qualifies, as does one at 90,
    // since -90 > -100, but one at 110 does not. The bound time below has to be negated as well.
    if (after) sql += " AND (-f.created_at, s.key) > (:kt, :kk)";
    sql += " ORDER BY f.created_at DESC, s.key LIMIT :limit";
    Page<StoreRow> page;
    {
      auto q = c_.prepare(sql);
      // One row more than the page holds is asked for, so that a following page shows without
      // another query; finishPage trims it.
      q->bind(":device", device).bind(":limit", limit + 1);
      if (after) q->bind(":kt", -after->time).bind(":kk", after->key);
      while (q->step()) {
        StoreRow row = readRow(*q);
        // The time of the favourite, not of the store: it is what this list is sorted by and what
        // the next page's `after` is compared with.
        row.sortTime = q->integer(kStoreColumnCount);
        page.rows.push_back(std::move(row));
      }
    }
    {
      // The total covers the whole list, so it repeats the join and the state condition but leaves
      // out the keyset. A change to one of the two conditions belongs in the other too.
      auto q = c_.prepare(
          "SELECT count(*) FROM favourites f JOIN stores s ON s.id = f.store_id "
          "WHERE f.device = :device AND s.state != 'rejected'");
      q->bind(":device", device);
      if (q->step()) page.total = q->integer(0);
    }
    finishPage(page, limit);
    return page;
  }

  // Pages as favourites does, but by the time the store was created, so no extra column is needed:
  // sortTime is copied from the row's own createdAt.
  Page<StoreRow> proposals(const std::optional<TimeKeyset>& after, int limit) override {
    std::string sql =
        std::string("SELECT ") + kStoreColumns + " FROM stores s WHERE s.state = 'proposed'";
    if (after) sql += " AND (-s.created_at, s.key) > (:kt, :kk)";
    sql += " ORDER BY s.created_at DESC, s.key LIMIT :limit";
    Page<StoreRow> page;
    {
      auto q = c_.prepare(sql);
      q->bind(":limit", limit + 1);
      if (after) q->bind(":kt", -after->time).bind(":kk", after->key);
      while (q->step()) {
        StoreRow row = readRow(*q);
        row.sortTime = row.store.createdAt;
        page.rows.push_back(std::move(row));
      }
    }
    {
      auto q = c_.prepare("SELECT count(*) FROM stores WHERE state = 'proposed'");
      if (q->step()) page.total = q->integer(0);
    }
    finishPage(page, limit);
    return page;
  }

  // Adding a favourite twice succeeds and keeps the first time, so the store does not move up in
  // the list. For an unknown store the method returns without a commit, before anything is
  // written. The device is touched ahead of the insert, so its row exists by the time a favourite
  // names it.
  Result<Done> addFavourite(const std::string& device, const std::string& key,
                            std::int64_t now) override {
    Transaction t(c_);
    auto id = knownStore(key);
    if (!id) return failure(Failure::Kind::UnknownStore);
    touch(device, now);
    auto q = c_.prepare(
        "INSERT INTO favourites (device, store_id, created_at) VALUES (:device, :id, :now) "
        "ON CONFLICT (device, store_id) DO NOTHING");
    q->bind(":device", device).bind(":id", *id).bind(":now", now).run();
    t.commit();
    return Done{};
  }

  // Removing a favourite that is not there deletes no row and still reports success; only a store
  // that is missing or rejected is a failure. The device's last_seen is left as it was.
  Result<Done> removeFavourite(const std::string& device, const std::string& key) override {
    Transaction t(c_);
    auto id = knownStore(key);
    if (!id) return failure(Failure::Kind::UnknownStore);
    auto q = c_.prepare("DELETE FROM favourites WHERE device = :device AND store_id = :id");
    q->bind(":device", device).bind(":id", *id).run();
    t.commit();
    return Done{};
  }

  // A second rating by the same device replaces its first, as the pair of device and store is the
  // conflict target. The range of `stars` is not checked here, so the caller has to pass one that
  // is allowed.
  Result<Done> rate(const std::string& device, const std::string& key, int stars,
                    std::int64_t now) override {
    Transaction t(c_);
    auto id = knownStore(key);
    if (!id) return failure(Failure::Kind::UnknownStore);
    touch(device, now);
    {
      auto q = c_.prepare(
          "INSERT INTO ratings (device, store_id, stars, rated_at) VALUES (:device, :id, :stars, "
          ":now) "
          "ON CONFLICT (device, store_id) DO UPDATE SET stars = excluded.stars, rated_at = "
          "excluded.rated_at");
      q->bind(":device", device).bind(":id", *id).bind(":stars", stars).bind(":now", now).run();
    }
    // Has to follow the insert, within the same transaction: the totals kept in the store's row
    // are computed from the ratings as they stand now, and both become visible together.
    refreshRating(*id);
    t.commit();
    // Comes after the commit because another connection that read the store again before it would
    // still find the old totals.
    lists_->written(c_);
    return Done{};
  }

  // Refuses a report as Duplicate when the same device reported the same kind for the same store
  // within `window` seconds. knownStore comes first and keeps the store's row locked, so two
  // reports of one store take turns at the check and the insert.
  Result<Done> report(const std::string& device, const std::string& key, int kind,
                      const std::string& remark, std::int64_t now, std::int64_t window) override {
    Transaction t(c_);
    auto id = knownStore(key);
    if (!id) return failure(Failure::Kind::UnknownStore);
    {
      auto q = c_.prepare(
          "SELECT 1 FROM reports WHERE store_id = :id AND kind = :kind AND device = :device "
          "AND reported_at > :since");
      // The bound is exclusive: with now 1000 and a window of 600, a report at 401 still blocks a
      // new one, while one at exactly 400 does not.
      q->bind(":id", *id).bind(":kind", kind).bind(":device", device).bind(":since", now - window);
      if (q->step()) return failure(Failure::Kind::Duplicate);
    }
    touch(device, now);
    auto q = c_.prepare(
        "INSERT INTO reports (device, store_id, kind, remark, reported_at) VALUES (:device, :id, "
        ":kind, :remark, :now)");
    q->bind(":device", device)
        .bind(":id", *id)
        .bind(":kind", kind)
        .bind(":remark", remark)
        .bind(":now", now)
        .run();
    t.commit();
    lists_->written(c_);
    return Done{};
  }

  // Whatever state and key the caller put into the store are replaced, so a proposal cannot
  // overwrite a store or list itself. The store is taken by value for that reason, and the key
  // made here is the result.
  std::string propose(Store store) override {
    Transaction t(c_);
    // A store without a creator has no device to record, and an empty device id must not get a row
    // in devices.
    if (!store.createdBy.empty()) touch(store.createdBy, store.createdAt);
    store.state = StoreState::Proposed;
    store.key = freshKey();
    writeStore(store);
    t.commit();
    lists_->written(c_);
    return store.key;
  }

  // Takes all five counts in one statement, so they describe one state of the database. Favourites
  // are counted under the same condition as the total of favourites(), so the two figures agree.
  Counts counts(const std::string& device) override {
    auto q = c_.prepare(
        "SELECT (SELECT count(*) FROM activities), (SELECT count(*) FROM stores WHERE state = "
        "'listed'), "
        "(SELECT count(*) FROM favourites f JOIN stores s ON s.id = f.store_id "
        "  WHERE f.device = :device AND s.state != 'rejected'), "
        "(SELECT count(*) FROM videos), (SELECT count(*) FROM stores WHERE state = 'proposed')");
    q->bind(":device", device);
    Counts c;
    if (q->step()) {
      c.activities = q->integer(0);
      c.listedStores = q->integer(1);
      c.favourites = q->integer(2);
      c.videos = q->integer(3);
      c.proposals = q->integer(4);
    }
    return c;
  }

  std::vector<std::string> restaurantTypes() override {
    std::vector<std::string> out;
    // The position is the order in which seed was given the types; the name settles equal
    // positions, so the result does not vary between calls.
    auto q = c_.prepare("SELECT name FROM restaurant_types ORDER BY position, name");
    while (q->step())
      out.push_back(q->text(0));
    return out;
  }

  std::vector<Area> areas() override { return lists_->areas(c_); }

  bool isCounty(const std::string& name) override { return lists_->isCounty(c_, name); }

  Page<Activity> activities(const std::optional<ActivityKeyset>& after, int limit) override {
    std::string sql =
        "SELECT id, name, image, start_date, end_date, date_time, address, url, phone FROM "
        "activities";
    // Both columns run downwards here, so a plain row comparison with < is enough and nothing is
    // negated. The id separates activities that start on the same day; without it a page that ends
    // between two of them would drop or repeat one.
    if (after) sql += " WHERE (start_date, id) < (:ks, :ki)";
    sql += " ORDER BY start_date DESC, id DESC LIMIT :limit";
    Page<Activity> page;
    {
      auto q = c_.prepare(sql);
      q->bind(":limit", limit + 1);
      if (after) q->bind(":ks", after->startDate).bind(":ki", after->id);
      while (q->step()) {
        // The values fill the fields of Activity in order, so the select list above and the struct
        // have to keep the same sequence.
        page.rows.push_back({q->integer(0), q->text(1), q->text(2), q->text(3), q->text(4),
                             q->text(5), q->text(6), q->text(7), q->text(8)});
      }
    }
    {
      auto q = c_.prepare("SELECT count(*) FROM activities");
      if (q->step()) page.total = q->integer(0);
    }
    finishPage(page, limit);
    return page;
  }

  Page<Video> videos(const VideoQuery& query) override {
    // The filter is built once and used for both the page and the total, while the keyset is added
    // to the page alone. It starts as TRUE so that each condition can be appended with AND,
    // whichever of them are present.
    std::string where = "TRUE";
    if (query.category) where += " AND category = :category";
    // A plain substring test, so characters such as % and _ in the text have no special meaning.
    // The text has to be folded in the same way as search_folded, which seed fills through
    // foldForSearch.
    if (query.foldedText) where += " AND instr(search_folded, :text) > 0";
    std::string sql =
        "SELECT id, title, presenter, duration, tags_json, category, published_at, description, "
        "view_count "
        "FROM videos WHERE " +
        where;
    if (query.after) sql += " AND (published_at, id) < (:kp, :ki)";
    sql += " ORDER BY published_at DESC, id DESC LIMIT :limit";
    Page<Video> page;
    {
      auto q = c_.prepare(sql);
      if (query.category) q->bind(":category", *query.category);
      if (query.foldedText) q->bind(":text", *query.foldedText);
      if (query.after) q->bind(":kp", query.after->publishedAt).bind(":ki", query.after->id);
      q->bind(":limit", query.limit + 1);
      while (q->step()) {
        Video v;
        v.id = q->text(0);
        v.title = q->text(1);
        v.presenter = q->text(2);
        v.duration = q->text(3);
        v.tags = listFromJson(q->text(4));
        v.category = q->text(5);
        v.publishedAt = q->text(6);
        v.description = q->text(7);
        v.viewCount = q->integer(8);
        page.rows.push_back(std::move(v));
      }
    }
    // Runs after the select of videos has gone out of scope, one query for each video. Stores that
    // are proposed or rejected are left out, so a video may come back with no stores at all.
    for (auto& v : page.rows) {
      auto q = c_.prepare(
          "SELECT s.key, s.name FROM store_videos sv JOIN stores s ON s.id = sv.store_id "
          "WHERE sv.video_id = :id AND s.state = 'listed' ORDER BY s.key");
      q->bind(":id", v.id);
      while (q->step())
        v.stores.push_back({q->text(0), q->text(1)});
    }
    {
      auto q = c_.prepare("SELECT count(*) FROM videos WHERE " + where);
      // The total binds what its `where` contains and nothing more; the keyset and limit
      // parameters do not occur in this statement.
      if (query.category) q->bind(":category", *query.category);
      if (query.foldedText) q->bind(":text", *query.foldedText);
      if (q->step()) page.total = q->integer(0);
    }
    finishPage(page, query.limit);
    return page;
  }

  // Categories have no table of their own: a name counts as one as long as at least one video
  // carries it.
  bool isCategory(const std::string& name) override {
    auto q = c_.prepare("SELECT 1 FROM videos WHERE category = :name LIMIT 1");
    q->bind(":name", name);
    return q->step();
  }

  std::optional<std::string> setting(const std::string& name) override {
    auto q = c_.prepare("SELECT value FROM settings WHERE name = :name");
    q->bind(":name", name);
    // nullopt means that the setting has no row, which the caller can tell apart from a setting
    // stored as an empty text.
    if (!q->step()) return std::nullopt;
    return q->text(0);
  }

  // Holds all matching stores in memory at once, oldest first; without a state, rejected ones are
  // included. eachStore gives the same stores in the same order a page at a time.
  std::vector<StoreRow> allStores(std::optional<StoreState> state) override {
    std::string sql = std::string("SELECT ") + kStoreColumns + " FROM stores s";
    if (state) sql += " WHERE s.state = :state";
    sql += " ORDER BY s.created_at, s.key";
    std::vector<StoreRow> rows;
    {
      auto q = c_.prepare(sql);
      if (state) q->bind(":state", toText(*state));
      while (q->step())
        rows.push_back(readRow(*q));
    }
    extras_.add(c_, rows);
    return rows;
  }

  void eachStore(std::optional<StoreState> state,
                 const std::function<bool(const StoreRow&)>& visit) override {
    // Pages of kEachBatch stores in one read transaction: one state of the database, and the
    // memory of one page (a PostgreSQL result is read whole).
    constexpr int kEachBatch = 1000;
    // The TRUE lets the state condition here and the keyset condition in `next` be appended with
    // AND, in any combination.
    std::string sql = std::string("SELECT ") + kStoreColumns + " FROM stores s WHERE TRUE";
    if (state) sql += " AND s.state = :state";
    const std::string first = sql + " ORDER BY s.created_at, s.key LIMIT :limit";
    const std::string next =
        sql + " AND (s.created_at, s.key) > (:at, :key) ORDER BY s.created_at, s.key LIMIT :limit";
    sql::ReadTransaction t(c_);
    std::optional<StoreRow> last;
    for (;;) {
      std::vector<StoreRow> rows;
      {
        auto q = c_.prepare(last ? next : first);
        // The parameters have to match the text chosen above: `:at` and `:key` occur only in
        // `next`, so they are bound only once there is a last row. If that row has time 50 and key
        // "sb", the next page begins with "sc" at 50 or else with a later time.
        if (state) q->bind(":state", toText(*state));
        if (last) q->bind(":at", last->store.createdAt).bind(":key", last->store.key);
        q->bind(":limit", kEachBatch);
        while (q->step())
          rows.push_back(readRow(*q));
      }
      extras_.add(c_, rows);
      for (const auto& row : rows) {
        // The visitor ends the walk by returning false. It runs while the read transaction is
        // still open, and leaving the method ends that transaction through its destructor.
        if (!visit(row)) return;
      }
      // A page that is not full is the last. With exactly 2000 stores, a third select finds none
      // and the walk ends here. The test also ensures that rows.back() below has a row to take,
      // and the row may be moved from because the visitor is done with it.
      if (static_cast<int>(rows.size()) < kEachBatch) return;
      last = std::move(rows.back());
    }
  }

  // Counts stores in any state, proposed and rejected ones too, unlike the figures that counts()
  // gives.
  std::int64_t storeCount() override {
    auto q = c_.prepare("SELECT count(*) FROM stores");
    return q->step() ? q->integer(0) : 0;
  }

  // Loads the data in one transaction, so a failure leaves nothing half loaded. Areas, types,
  // stores and videos replace those of the same key, settings already present stay, and activities
  // and reports are plainly inserted. Ratings and reports come after the stores because they look
  // their store up by key.
  void seed(const SeedData& data) override {
    Transaction t(c_);
    int position = 0;
    for (const auto& area : data.areas) {
      {
        auto q = c_.prepare(
            "INSERT INTO areas (county, position) VALUES (:county, :pos) "
            "ON CONFLICT (county) DO UPDATE SET position = excluded.position");
        // Counties are numbered through in the order of the data, from 0. On a conflict the
        // position is updated, so loading the data in a new order rearranges counties that are
        // already there.
        q->bind(":county", area.county).bind(":pos", position++).run();
      }
      // Starts again at 0 for each county, as towns are ordered within their county.
      int townPosition = 0;
      for (const auto& town : area.towns) {
        auto q = c_.prepare(
            "INSERT INTO towns (county, town, position) VALUES (:county, :town, :pos) "
            "ON CONFLICT (county, town) DO UPDATE SET position = excluded.position");
        q->bind(":county", area.county).bind(":town", town).bind(":pos", townPosition++).run();
      }
    }
    position = 0;
    for (const auto& type : data.restaurantTypes) {
      auto q = c_.prepare(
          "INSERT INTO restaurant_types (name, position) VALUES (:name, :pos) "
          "ON CONFLICT (name) DO UPDATE SET position = excluded.position");
      q->bind(":name", type).bind(":pos", position++).run();
    }
    for (const auto& s : data.stores)
      writeStore(s);
    for (const auto& v : data.videos) {
      // The text a video search looks through: title, presenter and tags, one to a line, folded
      // together when bound below. The description is not part of it.
      std::string searchable = v.title + "\n" + v.presenter;
      for (const auto& tag : v.tags)
        searchable += "\n" + tag;
      auto q = c_.prepare(
          "INSERT INTO videos (id, title, presenter, duration, tags_json, category, "
          "published_at, description, view_count, search_folded) VALUES (:id, :title, "
          ":presenter, :duration, :tags, :category, :published, :description, :views, :folded) "
          "ON CONFLICT (id) DO UPDATE SET title = excluded.title, presenter = excluded.presenter, "
          "duration = excluded.duration, tags_json = excluded.tags_json, "
          "category = excluded.category, published_at = excluded.published_at, "
          "description = excluded.description, view_count = excluded.view_count, "
          "search_folded = excluded.search_folded");
      q->bind(":id", v.id)
          .bind(":title", v.title)
          .bind(":presenter", v.presenter)
          .bind(":duration", v.duration)
          .bind(":tags", jsonList(v.tags))
          .bind(":category", v.category)
          .bind(":published", v.publishedAt)
          .bind(":description", v.description)
          .bind(":views", v.viewCount)
          .bind(":folded", foldForSearch(searchable))
          .run();
    }
    for (const auto& a : data.activities) {
      auto q = c_.prepare(
          "INSERT INTO activities (name, image, start_date, end_date, date_time, address, url, "
          "phone) "
          "VALUES (:name, :image, :start, :end, :time, :address, :url, :phone)");
      q->bind(":name", a.name)
          .bind(":image", a.image)
          .bind(":start", a.startDate)
          .bind(":end", a.endDate)
          .bind(":time", a.dateTime)
          .bind(":address", a.address)
          .bind(":url", a.url)
          .bind(":phone", a.phone)
          .run();
    }
    for (const auto& r : data.ratings) {
      auto id = knownStore(r.storeKey);
      // A rating whose store is missing or rejected is passed over, and the rest of the data is
      // still loaded.
      if (!id) continue;
      // Time 0 gives a new device the earliest time there is, while touch keeps the later
      // last_seen of a device already known.
      touch(r.device, 0);
      auto q = c_.prepare(
          "INSERT INTO ratings (device, store_id, stars, rated_at) VALUES (:device, :id, :stars, "
          "0) ON CONFLICT (device, store_id) DO UPDATE SET stars = excluded.stars, rated_at = 0");
      q->bind(":device", r.device).bind(":id", *id).bind(":stars", r.stars).run();
      // Done after each rating, so a store with several has them all in its totals once the last
      // one is in.
      refreshRating(*id);
    }
    for (const auto& r : data.reports) {
      auto id = knownStore(r.storeKey);
      if (!id) continue;
      touch(r.device, r.time);
      auto q = c_.prepare(
          "INSERT INTO reports (device, store_id, kind, remark, reported_at) VALUES (:device, :id, "
          ":kind, :remark, :t)");
      q->bind(":device", r.device)
          .bind(":id", *id)
          .bind(":kind", r.kind)
          .bind(":remark", r.remark)
          .bind(":t", r.time)
          .run();
    }
    // Defaults fill gaps and nothing else: a setting that already has a value keeps it, even if
    // the default differs.
    for (const auto& [name, value] : data.defaultSettings) {
      auto q = c_.prepare(
          "INSERT INTO settings (name, value) VALUES (:name, :value) ON CONFLICT (name) DO "
          "NOTHING");
      q->bind(":name", name).bind(":value", value).run();
    }
    t.commit();
    lists_->written(c_);
  }

  // Makes the console's storage on first use and gives it access to stores through functions that
  // call back into this object. They capture `this`, which holds because this object owns
  // console_. None of them opens a transaction, commits or tells the lists; that is left to the
  // code that calls them.
  ConsoleStorage& console() override {
    if (!console_) {
      console_ = makeConsoleStorage(
          c_, {[this](const std::string& key) { return store(key); },
               [this](const Store& s) { writeStore(s); }, [this] { return freshKey(); },
               [this](const StoreBatches& batches, const StoreAccess::Written& written) {
                 writeStores(batches, &written);
               }});
    }
    return *console_;
  }

  TransferStorage& transfers() override {
    // Kept after the first call, so the reference returned stays good for as long as this object
    // lives.
    if (!transfers_) transfers_ = makeTransferStorage(c_);
    return *transfers_;
  }

 private:
  // The store `key` in any state.
  std::optional<Store> store(const std::string& key) {
    std::optional<StoreRow> row;
    {
      auto q =
          c_.prepare(std::string("SELECT ") + kStoreColumns + " FROM stores s WHERE s.key = :key");
      q->bind(":key", key);
      if (!q->step()) return std::nullopt;
      row = readRow(*q);
    }
    // With its videos: a store written back after a change keeps them.
    extras_.add(c_, std::span(&*row, 1));
    return row->store;
  }

  // Creates the device with both times set to `now`, or moves last_seen forward. Taking the
  // greater value keeps an older time from setting it back: with last_seen 500, a touch at 0
  // leaves 500. first_seen is written once and never updated here.
  void touch(const std::string& device, std::int64_t now) {
    auto q = c_.prepare(
        "INSERT INTO devices (id, first_seen, last_seen) VALUES (:id, :now, :now) "
        "ON CONFLICT (id) DO UPDATE SET last_seen = greatest(devices.last_seen, "
        "excluded.last_seen)");
    q->bind(":id", device).bind(":now", now).run();
  }

  // Reads the store columns of a store select.
  static StoreRow readRow(Statement& q) {
    // Columns before index 10 are left to readStoreHead, and the rest are read here by their place
    // in kStoreColumns. Selects may append columns after these, which the caller reads itself.
    StoreRow row;
    readStoreHead(q, row);
    Store& s = row.store;
    s.openingHours = q.text(10);
    s.restDays = q.text(11);
    s.url = q.text(12);
    s.directions = q.text(13);
    s.cardsAccepted = q.integer(14) != 0;
    s.ownerProposed = q.integer(15) != 0;
    s.createdBy = q.text(16);
    s.createdAt = q.integer(17);
    // A state text that storeStateFromText does not know is read as Listed instead of failing the
    // whole read.
    s.state = storeStateFromText(q.text(18)).value_or(StoreState::Listed);
    s.reviewNote = q.text(19);
    row.ratingSum = q.integer(20);
    row.ratingCount = q.integer(21);
    return row;
  }

  // Trims before adding the extras, so they are read for the rows that stay and not for the
  // surplus one. Activities and videos go through here as well but have no extras, and extras_.add
  // takes store rows, so its call is compiled for StoreRow alone.
  template <typename T>
  void finishPage(Page<T>& page, int limit) {
    trimToLimit(page, limit);
    if constexpr (std::is_same_v<T, StoreRow>) extras_.add(c_, page.rows);
  }

  // The id of a listed or proposed store, which stays locked until the transaction ends.
  std::optional<std::int64_t> knownStore(const std::string& key) {
    // Has to run inside the caller's transaction, or the lock would end with this statement. The
    // locking clause comes from the connection, as databases differ in it. A rejected store is
    // treated as if it did not exist.
    auto q = c_.prepare(std::string("SELECT id FROM stores WHERE key = :key AND state != "
                                    "'rejected'") +
                        c_.forUpdate());
    q->bind(":key", key);
    if (!q->step()) return std::nullopt;
    return q->integer(0);
  }

  // Counts the ratings afresh instead of adding a difference, so a changed rating needs no record
  // of its old value. Ratings of 2 and 4 give sum 6 and count 2; when the 2 becomes 5, the sum is
  // 9 and the count still 2. With no ratings, sum() is NULL, which coalesce turns into 0.
  void refreshRating(std::int64_t id) {
    auto q = c_.prepare(
        "UPDATE stores SET rating_sum = (SELECT coalesce(sum(stars), 0) FROM ratings WHERE "
        "store_id = :id), "
        "rating_count = (SELECT count(*) FROM ratings WHERE store_id = :id) WHERE id = :id");
    q->bind(":id", id).run();
  }

  // Draws keys until one is found that no store has, whatever its state. The key is not reserved,
  // so the store should be written soon after, in the same transaction.
  std::string freshKey() {
    for (;;) {
      std::string key = newKey();
      auto q = c_.prepare("SELECT 1 FROM stores WHERE key = :key");
      q->bind(":key", key);
      if (!q->step()) return key;
    }
  }

  // freshKey for the stores of a copied writeStores: the keys are checked a few hundred at a
  // time, and kept for this writeStores only.
  std::string freshKeyOfImport() {
    while (freshKeys_.empty()) {
      // The candidates are sent as the text of a PostgreSQL array, like {s01…,s02…}. They consist
      // of an "s" and hex digits, so they need none of the quoting that readBefore does. The loop
      // goes round again only if all 256 turn out to be taken.
      std::string keys = "{";
      for (int i = 0; i < 256; ++i)
        keys += (i == 0 ? "" : ",") + newKey();
      auto q = c_.prepare(
          "SELECT k FROM unnest(CAST(:keys AS TEXT[])) AS k WHERE NOT EXISTS (SELECT 1 FROM "
          "stores s WHERE s.key = k)");
      q->bind(":keys", keys + "}");
      while (q->step())
        freshKeys_.push_back(q->text(0));
    }
    // Each candidate is removed as it is given out. A key that was drawn twice among the 256 is
    // caught by addToGroup when both land in the same group.
    std::string key = std::move(freshKeys_.back());
    freshKeys_.pop_back();
    return key;
  }

  // Inserts or replaces (by key) a store with every field, its types, videos and name pieces;
  // its ratings, favourites and reports stay.
  void writeStore(const Store& s) {
    // What was stored before is read first, since the upsert overwrites the folded name that is
    // needed to find the old name pieces. The caller holds the transaction, as the store would
    // otherwise be visible without its videos or pieces.
    std::optional<std::int64_t> existing;
    // Unset for a new store, which is not the same as a stored name that folds to an empty text.
    std::optional<std::string> oldFolded;
    {
      auto q = c_.prepare("SELECT id, name_folded FROM stores WHERE key = :key");
      q->bind(":key", s.key);
      if (q->step()) {
        existing = q->integer(0);
        oldFolded = q->text(1);
      }
    }
    const std::string folded = foldForSearch(s.name);
    std::int64_t id = 0;
    {
      // rating_sum and rating_count are absent from this statement, which is why replacing a store
      // keeps its totals. The conflict branch is an update, so RETURNING gives the id for a
      // replaced store as well as for a new one.
      auto q = c_.prepare(
          "INSERT INTO stores (key, name, name_folded, types_json, phone, address, county, town, "
          "lat, lon, "
          "opening_hours, rest_days, url, directions, cards_accepted, owner_proposed, created_by, "
          "created_at, "
          "state, review_note) VALUES (:key, :name, :folded, :types, :phone, :address, :county, "
          ":town, :lat, :lon, "
          ":hours, :rest, :url, :directions, :cards, :owner, :by, :at, :state, :note) "
          "ON CONFLICT (key) DO UPDATE SET name = excluded.name, name_folded = "
          "excluded.name_folded, "
          "types_json = excluded.types_json, phone = excluded.phone, address = excluded.address, "
          "county = excluded.county, town = excluded.town, lat = excluded.lat, lon = excluded.lon, "
          "opening_hours = excluded.opening_hours, rest_days = excluded.rest_days, url = "
          "excluded.url, "
          "directions = excluded.directions, cards_accepted = excluded.cards_accepted, "
          "owner_proposed = excluded.owner_proposed, created_by = excluded.created_by, "
          "created_at = excluded.created_at, state = excluded.state, "
          "review_note = excluded.review_note RETURNING id");
      q->bind(":key", s.key)
          .bind(":name", s.name)
          .bind(":folded", folded)
          .bind(":types", jsonList(s.types))
          .bind(":phone", s.phone)
          .bind(":address", s.address)
          .bind(":county", s.county)
          .bind(":town", s.town)
          .bind(":lat", s.lat)
          .bind(":lon", s.lon)
          .bind(":hours", s.openingHours)
          .bind(":rest", s.restDays)
          .bind(":url", s.url)
          .bind(":directions", s.directions)
          .bind(":cards", s.cardsAccepted ? 1 : 0)
          .bind(":owner", s.ownerProposed ? 1 : 0)
          .bind(":by", s.createdBy)
          .bind(":at", s.createdAt)
          .bind(":state", toText(s.state))
          .bind(":note", s.reviewNote);
      if (!q->step()) throw StorageError("a written store has no id");
      id = q->integer(0);
    }
    // A new store has no videos to remove.
    if (existing) {
      auto q = c_.prepare("DELETE FROM store_videos WHERE store_id = :id");
      q->bind(":id", id).run();
    }
    // Positions count the places in the list, repeats included: for videos a, b, a, c the second a
    // is skipped as a conflict, and the rows are a at 0, b at 1 and c at 3. The order is kept,
    // though the numbers may have gaps.
    int position = 0;
    for (const auto& video : s.videoIds) {
      auto q = c_.prepare(
          "INSERT INTO store_videos (store_id, video_id, position) VALUES (:id, :video, :pos) "
          "ON CONFLICT DO NOTHING");
      q->bind(":id", id).bind(":video", video).bind(":pos", position++).run();
    }
    // The pieces depend on the folded name alone, so an unchanged one needs no work. An unset
    // optional differs from any string, so a new store gets its pieces here. The old ones are
    // deleted before the new are inserted; the other way round, pieces common to both names would
    // be lost.
    if (oldFolded != folded) {
      if (oldFolded) {
        for (auto piece : namePieces(*oldFolded)) {
          auto q =
              c_.prepare("DELETE FROM store_name_pieces WHERE piece = :piece AND store_id = :id");
          q->bind(":piece", static_cast<std::int64_t>(piece)).bind(":id", id).run();
        }
      }
      for (auto piece : namePieces(folded)) {
        auto q = c_.prepare(
            "INSERT INTO store_name_pieces (piece, store_id) VALUES (:piece, :id) "
            "ON CONFLICT DO NOTHING");
        q->bind(":piece", static_cast<std::int64_t>(piece)).bind(":id", id).run();
      }
    }
  }

  // Whether store(key) reads `s` back as it is written, its videos without repeats: its texts
  // are well-formed UTF-8 without NUL (PostgreSQL's text holds no other) and its position is
  // finite and not -0.
  static bool readsBackAsWritten(const Store& s) {
    // addToGroup relies on this: a store that passes can share a group and be handed to `written`
    // as it is, while one that fails is written alone and read back. A text that passes wrongly
    // would let the caller see a store other than the stored one.
    const auto plain = [](const std::string& text) {
      return text.find('\0') == std::string::npos && isValidUtf8(text);
    };
    // -0 equals 0 in a comparison, so the sign bit has to be looked at to tell them apart.
    // Infinities and NaN fail isfinite.
    const auto number = [](double v) { return std::isfinite(v) && !(v == 0 && std::signbit(v)); };
    for (const auto* text :
         {&s.key, &s.name, &s.phone, &s.address, &s.county, &s.town, &s.openingHours, &s.restDays,
          &s.url, &s.directions, &s.createdBy, &s.reviewNote}) {
      if (!plain(*text)) return false;
    }
    return std::all_of(s.types.begin(), s.types.end(), plain) &&
           std::all_of(s.videoIds.begin(), s.videoIds.end(), plain) && number(s.lat) &&
           number(s.lon);
  }

  // Writes the stores of `batches` in order as writeStore writes each, a group of distinct keys
  // at a time in few statements; a store without a key gets a fresh one. When `written` is
  // given, it gets each store once its group is written (see StoreAccess::writeMany).
  void writeStores(const StoreBatches& batches, const StoreAccess::Written* written) {
    // What a write that failed (and was rolled back) left pending goes with it.
    pendingPieces_.clear();
    pendingIds_.clear();
    madeIds_.clear();
    freshKeys_.clear();
    // The import tables are dropped at the end of their transaction, so a flag left over from an
    // earlier import would lead emptyImportTable to truncate a table that is gone.
    importTablesMade_ = false;
    if (c_.copies()) {
      // Read once per import, so that writeGroupParts can put the same mode back after it has
      // changed it for the copy of the videos.
      auto q = c_.prepare("SELECT current_setting('plan_cache_mode')");
      planCacheMode_ = q->step() ? q->text(0) : "auto";
    }
    Group group;
    // A null batch ends the import. An empty batch is fine: writeGroup returns at once for a group
    // without stores.
    while (const std::vector<Store>* batch = batches()) {
      for (const auto& s : *batch)
        addToGroup(group, s, written);
      // The group points into the batch, which the next call replaces.
      writeGroup(group, written);
    }
    // The pieces have gathered over all batches, so this has to come after the last group. Without
    // it the stores would be there but their new name pieces would not.
    writePendingPieces();
  }

  // Writes the name pieces of the stores written so far, in the index's order: inserted in
  // order, a B-tree grows at one end instead of being touched all over.
  void writePendingPieces() {
    // Sorting also brings equal pairs next to each other, which std::unique needs below.
    sortPairs(pendingPieces_);
    if (c_.copies() && pendingPieces_.empty()) return;
    if (c_.copies()) {
      // COPY has no ON CONFLICT, so a piece that occurs twice in one name would fail the whole
      // copy unless the repeat is dropped first.
      pendingPieces_.erase(std::unique(pendingPieces_.begin(), pendingPieces_.end()),
                           pendingPieces_.end());
      // The pieces of the stores this import made are copied in as they are: nothing holds a
      // piece of an id this transaction was given. Those of the other stores go through the
      // select, which skips a piece already held: a conflict that ON CONFLICT skips costs every
      // row a speculative insertion. Only this transaction writes these stores' pieces, as it
      // holds their rows.
      std::vector<std::pair<std::int64_t, std::int64_t>> others;
      // Splits the pairs in place: those of newly made stores move to the front, and the others go
      // to a vector of their own. `kept` never passes the index being read, so no pair is
      // overwritten before it is looked at, and both parts stay sorted.
      std::size_t kept = 0;
      for (const auto& piece : pendingPieces_) {
        if (madeIds_.count(piece.second)) {
          pendingPieces_[kept++] = piece;
        } else {
          others.push_back(piece);
        }
      }
      pendingPieces_.resize(kept);
      copyPairs("store_name_pieces (piece, store_id)", pendingPieces_);
      if (!others.empty()) {
        copyPieces(others);
        c_.prepare(
              "INSERT INTO store_name_pieces (piece, store_id) SELECT i.piece, i.store_id FROM "
              "qh_import_pieces i WHERE NOT EXISTS (SELECT 1 FROM store_name_pieces p WHERE "
              "p.piece = i.piece AND p.store_id = i.store_id)")
            ->run();
      }
      // madeIds_ is kept on purpose. When a store made in this import is renamed by a later batch,
      // writeGroupParts deletes its old pieces before the new ones are copied, so its id still has
      // nothing in the way.
      pendingPieces_.clear();
      pendingIds_.clear();
      return;
    }
    // Repeated pairs need no removal on this path, as the statement ends in ON CONFLICT DO
    // NOTHING. It returns no rows, so the function that would take them is empty.
    sql::eachRows(
        c_, insertPieces_, pendingPieces_.size(),
        [&](Statement& q, std::size_t i, int at) {
          q.bindAt(at, pendingPieces_[i].first).bindAt(at + 1, pendingPieces_[i].second);
        },
        [](Statement&) {});
    pendingPieces_.clear();
    pendingIds_.clear();
  }

  // Stores written together: their keys are distinct.
  struct Group {
    // Points into the current batch, so the group has to be written and emptied before the next
    // batch is asked for.
    std::vector<const Store*> stores;
    std::vector<std::string> keys;
    // Gives the index that a key has in all the vectors of the group, and serves to match rows
    // from the database, whose order is not relied on.
    std::unordered_map<std::string, std::size_t> slots;  // by key
    bool alone = false;                                  // one store, read back after the write
    // Filled by writeGroup, by slot:
    std::vector<std::optional<StoreRow>> before;
    // Has meaning only where `before` of the same slot is set. writeGroup resizes this vector
    // without clearing it, so other slots may hold text from an earlier group.
    std::vector<std::string> oldFolded;
    std::vector<std::string> folded;
    std::vector<std::string> types;
    std::vector<std::int64_t> ids;
  };

  // Adds to copy_ the row of the group's store at `slot`, in the column order of `stores` after
  // its first column, `first` (its id, or its slot in the import table).
  void copyStoreRow(std::int64_t first, const Group& g, std::size_t slot) {
    // The order of values here has to match the column lists of both COPY commands, in copyGroup
    // and copyNewStores. The key comes from the group, as the store's own may be empty.
    const Store& s = *g.stores[slot];
    copy_.integer(first)
        .text(g.keys[slot])
        .text(s.name)
        .text(g.folded[slot])
        .text(g.types[slot])
        .text(s.phone)
        .text(s.address)
        .text(s.county)
        .text(s.town)
        .real(s.lat)
        .real(s.lon)
        .text(s.openingHours)
        .text(s.restDays)
        .text(s.url)
        .text(s.directions)
        .integer(s.cardsAccepted)
        .integer(s.ownerProposed)
        .text(s.createdBy)
        .integer(s.createdAt)
        .text(toText(s.state))
        .text(s.reviewNote)
        .end();
  }

  // Adds `s` to `group`, first writing the group when `s` cannot join it.
  void addToGroup(Group& group, const Store& s, const StoreAccess::Written* written) {
    // Settles the key first, then ends the current group if the store cannot join it, and only
    // then adds the store.
    std::string key = s.key;
    // Only a store that came without a key gets a new one. The check against the group is needed
    // because the database cannot know keys of stores that are still waiting to be written. A
    // given key that repeats is left as it is and ends the group below.
    while (key.empty() || (s.key.empty() && group.slots.count(key))) {
      key = c_.copies() ? freshKeyOfImport() : freshKey();
    }
    const bool alone = !readsBackAsWritten(s);
    // A key written twice, or with text the database may change, ends the group.
    // Copied rows take groups as large as a batch.
    const std::size_t most = c_.copies() ? std::numeric_limits<std::size_t>::max()
                                         : static_cast<std::size_t>(sql::RowsSql::kMaxRows);
    // Stores with keys a, b, a are written as the group a, b and then a group that starts with the
    // second a. One upsert cannot change the same row twice, and the second a has to find the
    // first as what was there before it.
    if (group.slots.count(key) || (alone && !group.stores.empty()) || group.stores.size() == most) {
      writeGroup(group, written);
    }
    // The size before the push is the slot the store is about to take, so this line has to stay
    // ahead of the next.
    group.slots.emplace(key, group.stores.size());
    group.stores.push_back(&s);
    group.keys.push_back(std::move(key));
    group.alone = alone;
    // Written at once, so that no later store can join a group marked `alone`.
    if (alone) writeGroup(group, written);
  }

  // Prepares the derived texts, then lets copyGroup or insertGroup fill `ids`, `before` and
  // `oldFolded`, which writeGroupParts reads afterwards before it empties the group. A new way of
  // writing a group has to fill the same three.
  void writeGroup(Group& g, const StoreAccess::Written* written) {
    const std::size_t n = g.stores.size();
    if (n == 0) return;
    // Both this and `ids` are reset for all slots, so nothing of an earlier group is taken for
    // this one. An id of 0 stands for "not given yet", which writeGroupParts treats as an error.
    g.before.assign(n, std::nullopt);
    g.oldFolded.resize(n);
    g.folded.resize(n);
    g.types.resize(n);
    g.ids.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      g.folded[i] = foldForSearch(g.stores[i]->name);
      g.types[i] = jsonList(g.stores[i]->types);
    }
    if (c_.copies()) {
      copyGroup(g);
    } else {
      insertGroup(g);
    }
    writeGroupParts(g, written);
  }

  // Reads what the stores of `g` were before, then inserts or replaces them.
  void insertGroup(Group& g) {
    // The select has to come before the insert, which overwrites what it reads. Stores it does not
    // find are new, and their `before` stays empty.
    const std::size_t n = g.stores.size();
    sql::eachRows(
        c_, selectStores_, n,
        [&](Statement& q, std::size_t i, int at) { q.bindKeptAt(at, g.keys[i]); },
        [&](Statement& q) {
          StoreRow row = readRow(q);
          // A store alone may be stored under a key the database changed.
          const auto slot = g.alone ? g.slots.begin() : g.slots.find(row.store.key);
          if (slot == g.slots.end()) return;
          // The folded name is the column appended after the store columns. It is kept apart
          // because StoreRow is filled by readRow from those columns alone.
          g.oldFolded[slot->second] = q.text(kStoreColumnCount);
          g.before[slot->second] = std::move(row);
        });
    sql::eachRows(
        c_, insertStores_, n,
        [&](Statement& q, std::size_t i, int at) {
          // Binds twenty values for a row, from `at` to `at + 19`, in the column order of
          // insertStores_. A column added there needs its value here, a higher parameter count
          // there and a place in the copy path.
          const Store& s = *g.stores[i];
          q.bindKeptAt(at, g.keys[i])
              .bindKeptAt(at + 1, s.name)
              .bindKeptAt(at + 2, g.folded[i])
              .bindKeptAt(at + 3, g.types[i])
              .bindKeptAt(at + 4, s.phone)
              .bindKeptAt(at + 5, s.address)
              .bindKeptAt(at + 6, s.county)
              .bindKeptAt(at + 7, s.town)
              .bindAt(at + 8, s.lat)
              .bindAt(at + 9, s.lon)
              .bindKeptAt(at + 10, s.openingHours)
              .bindKeptAt(at + 11, s.restDays)
              .bindKeptAt(at + 12, s.url)
              .bindKeptAt(at + 13, s.directions)
              .bindAt(at + 14, std::int64_t{s.cardsAccepted})
              .bindAt(at + 15, std::int64_t{s.ownerProposed})
              .bindKeptAt(at + 16, s.createdBy)
              .bindAt(at + 17, s.createdAt)
              .bindKeptAt(at + 18, std::string_view(toText(s.state)))
              .bindKeptAt(at + 19, s.reviewNote);
        },
        [&](Statement& q) { takeId(g, q); });
  }

  // Takes a row of key and id, as kUpsertStores returns it, and finds the slot by key. With a
  // single store there is nothing to confuse, so its slot is used even if the key came back in
  // another form.
  static void takeId(Group& g, Statement& q) {
    const auto slot = g.alone ? g.slots.begin() : g.slots.find(q.text(0));
    if (slot != g.slots.end()) g.ids[slot->second] = q.integer(1);
  }

  // The temporary table `name` of copyGroup and copyPieces, emptied; the tables are
  // made once a writeStores, for its transaction.
  void emptyImportTable(const char* name) {
    // The tables have to exist before the TRUNCATE, which clears the rows that an earlier group of
    // the same import left.
    if (!importTablesMade_) {
      makeImportTables();
      importTablesMade_ = true;
    }
    c_.exec(std::string("TRUNCATE ") + name);
  }

  void makeImportTables() {
    // ON COMMIT DROP ties the tables to the open transaction; without one they would vanish as
    // soon as they were made. IF NOT EXISTS covers a second import in the same transaction, which
    // starts with its flag reset while the tables are still there.
    c_.exec(
        "CREATE TEMPORARY TABLE IF NOT EXISTS qh_import_stores (slot BIGINT, "
        "key TEXT COLLATE \"C\", name TEXT, name_folded TEXT, types_json TEXT, phone TEXT, "
        "address TEXT, county TEXT, town TEXT, lat DOUBLE PRECISION, lon DOUBLE PRECISION, "
        "opening_hours TEXT, rest_days TEXT, url TEXT, directions TEXT, cards_accepted BIGINT, "
        "owner_proposed BIGINT, created_by TEXT, created_at BIGINT, state TEXT, "
        "review_note TEXT) ON COMMIT DROP; "
        "CREATE TEMPORARY TABLE IF NOT EXISTS qh_import_pieces (piece BIGINT, store_id BIGINT) "
        "ON COMMIT DROP");
  }

  // Does what insertGroup does with copied rows. A group of new stores only is copied into
  // `stores` with the ids the identity would have given them in order; any other group goes
  // into a temporary table, from which one statement reads the stores as they were and one
  // inserts or replaces them in the group's order.
  void copyGroup(Group& g) {
    // A store alone skips this shortcut, since readBefore matches rows by key and its key may not
    // come back as it was written. It goes through the import table, where the slot does the
    // matching.
    if (!g.alone) {
      readBefore(g);
      if (std::none_of(g.before.begin(), g.before.end(),
                       [](const auto& before) { return before.has_value(); })) {
        copyNewStores(g);
        return;
      }
    }
    // From here on the group has at least one store to replace or is a store alone. COPY cannot
    // update rows, so they are staged first, with the slot in place of an id that is not known
    // yet.
    emptyImportTable("qh_import_stores");
    copy_.clear();
    for (std::size_t i = 0; i < g.stores.size(); ++i)
      copyStoreRow(static_cast<std::int64_t>(i), g, i);
    c_.copy(
        "qh_import_stores (slot, key, name, name_folded, types_json, phone, address, county, "
        "town, lat, lon, opening_hours, rest_days, url, directions, cards_accepted, "
        "owner_proposed, created_by, created_at, state, review_note)",
        copy_.data());
    {
      auto q = c_.prepare(std::string("SELECT ") + kStoreColumns +
                          ", s.name_folded, i.slot FROM qh_import_stores i CROSS JOIN LATERAL "
                          "(SELECT * FROM stores s WHERE s.key = i.key OFFSET 0) s");
      // OFFSET 0 keeps PostgreSQL from merging the inner select into the outer one, so each staged
      // row looks its store up by key. This has to finish before the insert below changes the same
      // rows.
      while (q->step()) {
        const auto slot = static_cast<std::size_t>(q->integer(kStoreColumnCount + 1));
        if (slot >= g.stores.size()) continue;
        g.oldFolded[slot] = q->text(kStoreColumnCount);
        g.before[slot] = readRow(*q);
      }
    }
    auto q = c_.prepare(
        std::string("INSERT INTO stores (key, name, name_folded, types_json, phone, "
                    "address, county, town, lat, lon, opening_hours, rest_days, url, "
                    "directions, cards_accepted, owner_proposed, created_by, created_at, "
                    "state, review_note) SELECT key, name, name_folded, types_json, phone, "
                    "address, county, town, lat, lon, opening_hours, rest_days, url, "
                    "directions, cards_accepted, owner_proposed, created_by, created_at, "
                    "state, review_note FROM qh_import_stores ORDER BY slot") +
        kUpsertStores);
    // The ids of new and replaced stores both arrive here, as the upsert returns a row for either.
    while (q->step())
      takeId(g, *q);
  }

  // Reads what the stores of `g`, whose keys read back as written, were before.
  void readBefore(Group& g) {
    std::string keys = "{";  // a PostgreSQL array of the keys
    for (const auto& key : g.keys) {
      // A length of 1 means that only the brace is there, so the first key gets no comma. The
      // quotes make commas, braces and the word NULL in a key plain text.
      keys += keys.size() == 1 ? "\"" : ",\"";
      for (char c : key) {
        // Inside the quotes two characters still need a backslash: the key a"b is sent as "a\"b".
        if (c == '"' || c == '\\') keys.push_back('\\');
        keys.push_back(c);
      }
      keys.push_back('"');
    }
    keys.push_back('}');
    auto q = c_.prepare(std::string("SELECT ") + kStoreColumns +
                        ", s.name_folded FROM unnest(CAST(:keys AS TEXT[])) AS k CROSS JOIN "
                        "LATERAL (SELECT * FROM stores s WHERE s.key = k OFFSET 0) s");
    q->bind(":keys", keys);
    // Only stores that exist give a row, so `before` stays empty for the others. copyGroup takes a
    // group where it is empty throughout as one of new stores.
    while (q->step()) {
      StoreRow row = readRow(*q);
      const auto slot = g.slots.find(row.store.key);
      if (slot == g.slots.end()) continue;
      g.oldFolded[slot->second] = q->text(kStoreColumnCount);
      g.before[slot->second] = std::move(row);
    }
  }

  // Copies the stores of `g`, none of which is stored, into `stores` under ids taken from its
  // identity in order. A store of the same key that another transaction writes meanwhile fails
  // the copy.
  void copyNewStores(Group& g) {
    {
      // The ids are drawn from the column's own sequence, so later inserts that let the database
      // choose do not meet them again. All are drawn in one statement and sorted, so the first
      // store gets the lowest. They need not be consecutive, as other connections may draw at the
      // same time.
      auto q = c_.prepare(
          "WITH i AS MATERIALIZED (SELECT CAST(pg_get_serial_sequence('stores', 'id') AS "
          "regclass) AS ids) SELECT nextval(i.ids) AS id FROM i, generate_series(1, :count) "
          "ORDER BY id");
      q->bind(":count", static_cast<std::int64_t>(g.stores.size()));
      for (std::size_t i = 0; i < g.stores.size(); ++i) {
        if (!q->step()) throw StorageError("the stores' ids could not be taken");
        g.ids[i] = q->integer(0);
      }
    }
    copy_.clear();
    // Unlike in copyGroup, the first value is the real id, because these rows go straight into
    // `stores`.
    for (std::size_t i = 0; i < g.stores.size(); ++i)
      copyStoreRow(g.ids[i], g, i);
    c_.copy(
        "stores (id, key, name, name_folded, types_json, phone, address, county, town, lat, lon, "
        "opening_hours, rest_days, url, directions, cards_accepted, owner_proposed, created_by, "
        "created_at, state, review_note)",
        copy_.data());
    copy_.clear();
  }

  // Copies `pieces` (piece, store id) into qh_import_pieces, emptied first.
  void copyPieces(const std::vector<std::pair<std::int64_t, std::int64_t>>& pieces) {
    emptyImportTable("qh_import_pieces");
    copyPairs("qh_import_pieces (piece, store_id)", pieces);
  }

  // Copies `pairs` into `target`, a table with its two columns in parentheses, in their order.
  void copyPairs(const char* target,
                 const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
    // Sends the pairs in parts, so the buffer holds 65536 rows at most: 150000 pairs go as 65536,
    // 65536 and 18928. With no pairs, nothing is sent.
    constexpr std::size_t kRows = 1 << 16;
    for (std::size_t at = 0; at < pairs.size(); at += kRows) {
      copy_.clear();
      for (std::size_t i = at; i < std::min(pairs.size(), at + kRows); ++i)
        copy_.integer(pairs[i].first).integer(pairs[i].second).end();
      c_.copy(target, copy_.data());
    }
    copy_.clear();
  }

  // Writes what goes with the stores of `g` once they have ids: their videos, the name pieces
  // they no longer have and those still to write; hands each to `written`.
  void writeGroupParts(Group& g, const StoreAccess::Written* written) {
    // Runs in an order that matters: pieces still pending for replaced stores go out first, then
    // old videos and pieces are deleted, then the new videos are written. The new pieces are only
    // added to pendingPieces_, so they are not in the database yet when `written` is called.
    const std::size_t n = g.stores.size();
    // The videos of the stores replaced, for what they were before.
    if (written) {
      // The rows sit inside optionals, while extras_.add takes rows next to each other, so they
      // are moved out, filled together and moved back.
      std::vector<StoreRow> replaced;
      for (auto& before : g.before) {
        if (before) replaced.push_back(std::move(*before));
      }
      extras_.add(c_, replaced);
      // Moving a row out leaves its optional set, so this second loop stops at the same slots in
      // the same order, and `next` stays in step.
      auto next = replaced.begin();
      for (auto& before : g.before) {
        if (before) *before = std::move(*next++);
      }
    }
    // What an earlier write of a store left: its videos and name pieces.
    struct Row {
      // `text` points at a video id inside the batch's store, so a Row is good only as long as the
      // batch is. `number` is the video's position.
      std::int64_t id;
      std::int64_t number;
      const std::string* text;
    };
    std::vector<Row> videos;
    // A store written earlier in this import has its pieces still to write: they go first, so
    // that the deletes below find them.
    for (std::size_t i = 0; i < n; ++i) {
      // One call writes the pending pieces of all stores, so the first match is enough and the
      // loop ends.
      if (g.before[i] && pendingIds_.count(g.ids[i])) {
        writePendingPieces();
        break;
      }
    }
    const bool copies = c_.copies();
    std::string replacedIds;  // as a PostgreSQL array, when copied
    std::vector<std::pair<std::int64_t, std::int64_t>> gone;
    for (std::size_t i = 0; i < n; ++i) {
      const Store& s = *g.stores[i];
      const std::int64_t id = g.ids[i];
      if (id == 0) throw StorageError("a written store has no id");
      // With copies the deletes are only collected here, to run below as one statement for the
      // whole group. Otherwise each store's old rows are deleted at once in the branch that
      // follows.
      if (g.before[i] && copies) {
        // Stores 7 and 9 make "{7,9"; the closing brace is added where the text is bound.
        replacedIds += (replacedIds.empty() ? "{" : ",") + std::to_string(id);
        if (g.oldFolded[i] != g.folded[i]) {
          for (auto piece : namePieces(g.oldFolded[i]))
            gone.emplace_back(static_cast<std::int64_t>(piece), id);
        }
      } else if (g.before[i]) {
        auto q = c_.prepare("DELETE FROM store_videos WHERE store_id = :id");
        q->bind(":id", id).run();
        if (g.oldFolded[i] != g.folded[i]) {
          for (auto piece : namePieces(g.oldFolded[i])) {
            auto q =
                c_.prepare("DELETE FROM store_name_pieces WHERE piece = :piece AND store_id = :id");
            q->bind(":piece", static_cast<std::int64_t>(piece)).bind(":id", id).run();
          }
        }
      }
      // Counts repeats as well, so positions match those writeStore gives: a, b, a, c ends up as
      // 0, 1 and 3.
      std::int64_t position = 0;
      for (const auto& video : s.videoIds)
        videos.push_back({id, position++, &video});
      // Marks the id as new in this import, which lets writePendingPieces copy its pieces without
      // looking for existing ones.
      if (!g.before[i] && copies) madeIds_.insert(id);
      // A replaced store whose folded name is unchanged keeps its pieces, as nothing was deleted
      // for it above.
      if (!g.before[i] || g.oldFolded[i] != g.folded[i]) {
        for (auto piece : namePieces(g.folded[i]))
          pendingPieces_.emplace_back(static_cast<std::int64_t>(piece), id);
        // Marks the store as having pieces that are not written yet. If a later group replaces it,
        // they have to be written before the old pieces can be deleted.
        pendingIds_.insert(id);
      }
    }
    if (copies) {
      if (!replacedIds.empty()) {
        auto q =
            c_.prepare("DELETE FROM store_videos WHERE store_id = ANY(CAST(:ids AS BIGINT[]))");
        q->bind(":ids", replacedIds + "}").run();
      }
      // The pieces of names that were replaced go through the import table and are deleted in one
      // join. copyPieces fills copy_ itself, so this has to be done before the rows of the videos
      // are gathered in it.
      if (!gone.empty()) {
        copyPieces(gone);
        c_.prepare(
              "DELETE FROM store_name_pieces p USING qh_import_pieces g WHERE p.piece = g.piece "
              "AND p.store_id = g.store_id")
            ->run();
      }
      // A video listed twice is stored once, at its first place. The stores hold no other
      // videos now (those replaced lost theirs above), so the rows are copied in as they are.
      copy_.clear();
      std::size_t first = 0;  // the first video of the store of video k
      for (std::size_t k = 0; k < videos.size(); ++k) {
        // The videos of one store follow each other, so a change of id marks where the next store
        // starts. For store 7 with a, b, a and store 8 with a, `first` is 0 and then 3: the third
        // video matches the first and is skipped, while that of store 8 has nothing to be compared
        // with and stays.
        if (k == 0 || videos[k].id != videos[k - 1].id) first = k;
        const auto same = [&](const Row& earlier) {
          // Only a store alone may hold text the database changes.
          return g.alone ? plainUtf8(*earlier.text) == plainUtf8(*videos[k].text)
                         : *earlier.text == *videos[k].text;
        };
        if (std::any_of(videos.begin() + static_cast<std::ptrdiff_t>(first),
                        videos.begin() + static_cast<std::ptrdiff_t>(k), same))
          continue;
        copy_.integer(videos[k].id).text(*videos[k].text).integer(videos[k].number).end();
      }
      if (copy_.rows() > 0) {
        // The foreign-key check of each row finds its store by id, which one plan does at any
        // size: planned for each row's value, it cost more than the insert.
        c_.exec("SET plan_cache_mode = auto");
        c_.copy("store_videos (store_id, video_id, position)", copy_.data());
        // Puts back the mode read at the start of the import. If the copy fails, this line is not
        // reached, but PostgreSQL undoes a SET along with the transaction it was made in.
        c_.exec("SET plan_cache_mode = " + planCacheMode_);
      }
      copy_.clear();
    } else {
      // A video listed twice meets its own first row here and is skipped by the statement's ON
      // CONFLICT DO NOTHING, so this path needs no search for repeats.
      sql::eachRows(
          c_, insertVideos_, videos.size(),
          [&](Statement& q, std::size_t i, int at) {
            q.bindAt(at, videos[i].id)
                .bindKeptAt(at + 1, *videos[i].text)
                .bindAt(at + 2, videos[i].number);
          },
          [](Statement&) {});
    }
    if (written) {
      for (std::size_t i = 0; i < n; ++i) {
        // Stays unset for a new store. For a replaced one it holds the old store with its videos,
        // which were added at the top of this method, before they were deleted.
        std::optional<Store> before;
        if (g.before[i]) before = std::move(g.before[i]->store);
        if (g.alone) {
          // What the database made of the texts is not known here, so the store is read back
          // instead of being handed on from memory.
          const auto after = store(g.keys[i]);
          if (!after) throw StorageError("a written store cannot be read");
          (*written)(g.keys[i], before, *after);
        } else if (const Store& s = *g.stores[i]; s.key == g.keys[i] && !repeatsVideo(s)) {
          (*written)(g.keys[i], before, s);
        } else {
          // The stored version differs from `s` in its key or its videos, so a corrected copy is
          // handed over. The same object serves the next store too, so a receiver that wants to
          // keep it has to copy it.
          scratch_ = s;
          scratch_.key = g.keys[i];
          // A video listed twice is stored once, at its first place.
          scratch_.videoIds.clear();
          // Keeps the first of equal videos and the order of the rest: a, b, a becomes a, b.
          for (const auto& video : s.videoIds) {
            if (std::find(scratch_.videoIds.begin(), scratch_.videoIds.end(), video) ==
                scratch_.videoIds.end())
              scratch_.videoIds.push_back(video);
          }
          (*written)(g.keys[i], before, scratch_);
        }
      }
    }
    // These three define what the group holds, so emptying them makes it ready for the next store.
    // The vectors by slot are left alone, as writeGroup sizes them again.
    g.stores.clear();
    g.keys.clear();
    g.slots.clear();
    g.alone = false;
  }

  // Looks for each video among those before it; find returns `it` itself when there is none. For
  // a, b, a the third is found at the start, so the result is true, and an empty list gives false.
  static bool repeatsVideo(const Store& s) {
    const auto& v = s.videoIds;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (std::find(v.begin(), it, *it) != it) return true;
    }
    return false;
  }

  // Takes one parameter for each key. The folded name follows the store columns, so insertGroup
  // finds it at kStoreColumnCount.
  sql::RowsSql selectStores_{
      std::string("SELECT ") + kStoreColumns + ", s.name_folded FROM stores s WHERE s.key IN (", 1,
      ")", false};
  // The 20 is the number of parameters in a row, one for each column named here. The ending makes
  // it an upsert that returns key and id, in the order takeId reads them.
  sql::RowsSql insertStores_{
      "INSERT INTO stores (key, name, name_folded, types_json, phone, address, county, town, lat, "
      "lon, opening_hours, rest_days, url, directions, cards_accepted, owner_proposed, "
      "created_by, created_at, state, review_note) VALUES ",
      20, kUpsertStores};
  sql::RowsSql insertVideos_{"INSERT INTO store_videos (store_id, video_id, position) VALUES ", 3,
                             " ON CONFLICT DO NOTHING"};
  sql::RowsSql insertPieces_{"INSERT INTO store_name_pieces (piece, store_id) VALUES ", 2,
                             " ON CONFLICT DO NOTHING"};
  StoreExtras extras_;
  // Shared by the copies of stores, pairs and videos, which therefore cannot be mixed: each clears
  // it, fills it and sends it before another begins.
  sql::CopyRows copy_;             // the rows of one COPY
  bool importTablesMade_ = false;  // in this writeStores' transaction
  std::string planCacheMode_;      // the connection's, when this writeStores began
  Store scratch_;                  // the store given to `written`, whose strings keep their memory
  // Name pieces (piece, store id) of the stores writeStores wrote, not yet written.
  std::vector<std::pair<std::int64_t, std::int64_t>> pendingPieces_;
  // The ids that pendingPieces_ may hold pieces for; once those are written, both are emptied
  // together.
  std::unordered_set<std::int64_t> pendingIds_;
  std::unordered_set<std::int64_t> madeIds_;  // of the stores writeStores made, when copied
  std::vector<std::string> freshKeys_;        // of freshKeyOfImport, not yet given

  // Declared ahead of c_, which refers to it, and of the console and transfer storages, which use
  // it. Members are destroyed in reverse order, so those two are gone before the connection
  // closes.
  std::unique_ptr<Connection> connection_;
  Connection& c_;
  std::unique_ptr<ConsoleStorage> console_;     // made on first use
  std::unique_ptr<TransferStorage> transfers_;  // made on first use
  std::shared_ptr<StoreLists> lists_;
};

}  // namespace

// The storage takes over the connection and closes it when it is destroyed. The lists are held by
// shared pointer, so several storages can use the same ones.
std::unique_ptr<Storage> makeSqlStorage(std::unique_ptr<sql::Connection> connection,
                                        std::shared_ptr<StoreLists> lists) {
  return std::make_unique<SqlStorage>(std::move(connection), std::move(lists));
}

}  // namespace qinghe::server
