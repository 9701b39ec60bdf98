#include "server/storage/sql_console.h"

#include <algorithm>
#include <cmath>

#include "server/storage/console_records.h"
#include "server/storage/copy_rows.h"

namespace qinghe::server {
namespace {

// An import of at least this many stores gathers the statistics of the stores' tables.
constexpr std::size_t kAnalyzedImport = 1000;

using sql::BulkWrite;
using sql::Connection;
using sql::Statement;
using sql::Transaction;

std::string digitsOf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string fieldsText(const std::optional<Store>& store) {
  std::string text;
  if (store) appendStoreFieldsText(text, *store);
  return text;
}

// Open reports of a store: those after the last one an operator handled.
constexpr const char* kOpenReports =
    "r.id > coalesce((SELECT reports_checked_through FROM store_checks WHERE store_id = "
    "r.store_id), 0)";

class SqlConsole final : public ConsoleStorage {
 public:
  SqlConsole(Connection& c, StoreAccess access) : c_(c), a_(std::move(access)) {}

  std::optional<Operator> findOperator(const std::string& name) override {
    auto q = c_.prepare(
        "SELECT name, password_hash, must_change, password_version, created_at FROM operators "
        "WHERE name = :name");
    q->bind(":name", name);
    if (!q->step()) return std::nullopt;
    return Operator{q->text(0), q->text(1), q->integer(2) != 0, q->integer(3), q->integer(4)};
  }

  Result<Done> addOperator(const Operator& op, const ActionBy& by) override {
    Transaction t(c_);
    if (findOperator(op.name)) return failure(Failure::Kind::Taken);
    {
      auto q = c_.prepare(
          "INSERT INTO operators (name, password_hash, must_change, password_version, "
          "created_at) VALUES (:name, :hash, :must, :version, :at)");
      q->bind(":name", op.name)
          .bind(":hash", op.passwordHash)
          .bind(":must", op.mustChangePassword ? 1 : 0)
          .bind(":version", op.passwordVersion)
          .bind(":at", op.createdAt)
          .run();
    }
    append(by, "add-operator", "", "", "", "帳號 " + op.name);
    t.commit();
    return Done{};
  }

  Result<std::int64_t> setPassword(const std::string& name, const std::string& hash, bool oneTime,
                                   const ActionBy& by) override {
    Transaction t(c_);
    {
      auto q = c_.prepare(
          "UPDATE operators SET password_hash = :hash, must_change = :must, password_version = "
          "password_version + 1 WHERE name = :name");
      q->bind(":hash", hash).bind(":must", oneTime ? 1 : 0).bind(":name", name).run();
      if (q->changes() == 0) return failure(Failure::Kind::UnknownOperator);
    }
    const auto op = findOperator(name);
    append(by, oneTime ? "reset-password" : "password", "", "", "", "帳號 " + name);
    t.commit();
    return op->passwordVersion;
  }

  bool consumeOneTimePassword(const std::string& name, const std::string& hash) override {
    Transaction t(c_);
    auto q = c_.prepare(
        "UPDATE operators SET password_hash = 'used one-time password' WHERE name = :name AND "
        "password_hash = :hash AND must_change = 1");
    q->bind(":name", name).bind(":hash", hash).run();
    const bool used = q->changes() == 1;
    t.commit();
    return used;
  }

  std::vector<StoreRow> duplicateCandidates(const Store& p) override {
    // 200 m and a margin, in degrees.
    const double dLat = 0.0025;
    const double dLon = dLat / std::max(0.01, std::cos(p.lat * 3.14159265358979323846 / 180));
    const std::string digits = digitsOf(p.phone);
    std::vector<std::string> keys;
    {
      auto q = c_.prepare(
          "SELECT key FROM stores WHERE state = 'listed' AND key != :key AND ((lat BETWEEN "
          ":latmin AND :latmax AND lon BETWEEN :lonmin AND :lonmax) OR (:digits != '' AND "
          "qh_digits(phone) = :digits)) ORDER BY key");
      q->bind(":key", p.key)
          .bind(":latmin", p.lat - dLat)
          .bind(":latmax", p.lat + dLat)
          .bind(":lonmin", p.lon - dLon)
          .bind(":lonmax", p.lon + dLon)
          .bind(":digits", digits.size() >= 6 ? digits : std::string());
      while (q->step())
        keys.push_back(q->text(0));
    }
    std::vector<StoreRow> rows;
    for (const auto& key : keys) {
      if (auto s = a_.read(key)) rows.push_back(StoreRow{*s});
    }
    return rows;
  }

  Page<ReportedStore> reportedStores(const std::optional<ReportKeyset>& after, int limit) override {
    const std::string open =
        std::string(
            "SELECT s.key AS key, s.id AS id, o.closed AS closed, o.latest AS latest, CASE WHEN "
            "o.closed >= :urgent THEN 1 ELSE 0 END AS urgent FROM (SELECT r.store_id, "
            "count(DISTINCT CASE WHEN r.kind = 2 "
            "THEN r.device END) AS closed, max(r.reported_at) AS latest FROM reports r WHERE ") +
        kOpenReports +
        " GROUP BY r.store_id) o JOIN stores s ON s.id = o.store_id WHERE s.state = 'listed'";
    std::string sql = "SELECT key, id, closed, latest FROM (" + open + ") AS queue";
    if (after) sql += " WHERE (-urgent, -latest, key) > (:ku, :kt, :kk)";
    sql += " ORDER BY urgent DESC, latest DESC, key LIMIT :limit";
    Page<ReportedStore> page;
    std::vector<std::int64_t> ids;
    {
      auto q = c_.prepare(sql);
      q->bind(":urgent", kUrgentClosedDevices).bind(":limit", limit + 1);
      if (after) {
        q->bind(":ku", after->urgent ? -1 : 0).bind(":kt", -after->latest).bind(":kk", after->key);
      }
      while (q->step()) {
        ReportedStore r;
        r.store.key = q->text(0);
        ids.push_back(q->integer(1));
        r.closedDevices = q->integer(2);
        r.latest = q->integer(3);
        page.rows.push_back(std::move(r));
      }
    }
    {
      auto q = c_.prepare("SELECT count(*) FROM (" + open + ") AS queue");
      q->bind(":urgent", kUrgentClosedDevices);
      if (q->step()) page.total = q->integer(0);
    }
    trimToLimit(page, limit);
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
      auto& r = page.rows[i];
      if (auto s = a_.read(r.store.key)) r.store = *s;
      {
        auto q = c_.prepare(
            std::string("SELECT r.kind, count(*), count(DISTINCT r.device) FROM reports r WHERE "
                        "r.store_id = :id AND ") +
            kOpenReports + " GROUP BY r.kind ORDER BY r.kind");
        q->bind(":id", ids[i]);
        while (q->step()) {
          r.kinds.push_back({static_cast<int>(q->integer(0)), q->integer(1), q->integer(2)});
        }
      }
      auto q = c_.prepare(
          std::string("SELECT r.kind, r.remark, r.device, r.reported_at FROM reports r WHERE "
                      "r.store_id = :id AND ") +
          kOpenReports + " ORDER BY r.reported_at DESC, r.id DESC LIMIT :limit");
      q->bind(":id", ids[i]).bind(":limit", kRemarksPerStore);
      while (q->step()) {
        r.remarks.push_back(
            {static_cast<int>(q->integer(0)), q->text(1), q->text(2), q->integer(3)});
      }
    }
    return page;
  }

  Page<StaleStore> staleStores(std::int64_t signBefore, const std::optional<TimeKeyset>& after,
                               int limit) override {
    const std::string signs =
        "SELECT key, confirmed, rated, faved, greatest(confirmed, rated, faved, created) AS sign "
        "FROM "
        "(SELECT s.key AS key, s.created_at AS created, coalesce(c.confirmed_at, 0) AS "
        "confirmed, coalesce((SELECT max(rated_at) FROM ratings WHERE store_id = s.id), 0) AS "
        "rated, coalesce((SELECT max(created_at) FROM favourites WHERE store_id = s.id), 0) AS "
        "faved FROM stores s LEFT JOIN store_checks c ON c.store_id = s.id WHERE s.state = "
        "'listed') AS lasts";
    std::string sql = "SELECT * FROM (" + signs + ") AS signs WHERE sign < :before";
    if (after) sql += " AND (sign, key) > (:kt, :kk)";
    sql += " ORDER BY sign, key LIMIT :limit";
    Page<StaleStore> page;
    {
      auto q = c_.prepare(sql);
      q->bind(":before", signBefore).bind(":limit", limit + 1);
      if (after) q->bind(":kt", after->time).bind(":kk", after->key);
      while (q->step()) {
        StaleStore s;
        s.store.key = q->text(0);
        s.confirmedAt = q->integer(1);
        s.lastRating = q->integer(2);
        s.lastFavourite = q->integer(3);
        s.lastSign = q->integer(4);
        page.rows.push_back(std::move(s));
      }
    }
    {
      auto q = c_.prepare("SELECT count(*) FROM (" + signs + ") AS signs WHERE sign < :before");
      q->bind(":before", signBefore);
      if (q->step()) page.total = q->integer(0);
    }
    trimToLimit(page, limit);
    for (auto& s : page.rows) {
      if (auto store = a_.read(s.store.key)) s.store = *store;
    }
    return page;
  }

  std::vector<ReportRemark> storeReports(const std::string& key) override {
    std::vector<ReportRemark> out;
    auto q = c_.prepare(
        "SELECT r.kind, r.remark, r.device, r.reported_at FROM reports r JOIN stores s ON s.id = "
        "r.store_id WHERE s.key = :key ORDER BY r.reported_at DESC, r.id DESC");
    q->bind(":key", key);
    while (q->step())
      out.push_back({static_cast<int>(q->integer(0)), q->text(1), q->text(2), q->integer(3)});
    return out;
  }

  std::vector<Report> reports(const std::optional<std::string>& storeKey) override {
    std::string sql =
        "SELECT s.key, s.name, r.device, r.kind, r.remark, r.reported_at FROM reports r "
        "JOIN stores s ON s.id = r.store_id";
    if (storeKey) sql += " WHERE s.key = :key";
    sql += " ORDER BY s.key, r.kind, r.reported_at";
    std::vector<Report> out;
    auto q = c_.prepare(sql);
    if (storeKey) q->bind(":key", *storeKey);
    while (q->step()) {
      out.push_back({q->text(0), q->text(1), q->text(2), static_cast<int>(q->integer(3)),
                     q->text(4), q->integer(5)});
    }
    return out;
  }

  std::optional<Store> store(const std::string& key) override { return a_.read(key); }

  Result<Done> review(const std::string& key, StoreState verdict, const ActionBy& by) override {
    Transaction t(c_);
    const auto before = a_.read(key);
    if (!before) return failure(Failure::Kind::UnknownStore);
    if (before->state != StoreState::Proposed) return failure(Failure::Kind::WrongState);
    setState(key, verdict, by.reason);
    if (verdict == StoreState::Listed) check(idOf(key), by.now, false);
    append(by, verdict == StoreState::Listed ? "approve" : "reject", key, fieldsText(before),
           fieldsText(a_.read(key)), "");
    t.commit();
    return Done{};
  }

  Result<Done> merge(const std::string& key, const std::string& target,
                     const ActionBy& by) override {
    Transaction t(c_);
    const auto proposal = a_.read(key);
    if (!proposal) return failure(Failure::Kind::UnknownStore);
    if (proposal->state != StoreState::Proposed) return failure(Failure::Kind::WrongState);
    const auto before = target == key ? std::nullopt : a_.read(target);
    if (!before || before->state != StoreState::Listed)
      return failure(Failure::Kind::UnknownTarget);
    Store merged = *before;
    for (auto field :
         {&Store::phone, &Store::openingHours, &Store::restDays, &Store::url, &Store::directions}) {
      if ((merged.*field).empty()) merged.*field = (*proposal).*field;
    }
    for (const auto& type : proposal->types) {
      if (std::find(merged.types.begin(), merged.types.end(), type) == merged.types.end())
        merged.types.push_back(type);
    }
    for (const auto& video : proposal->videoIds) {
      if (std::find(merged.videoIds.begin(), merged.videoIds.end(), video) == merged.videoIds.end())
        merged.videoIds.push_back(video);
    }
    a_.write(merged);
    const std::int64_t from = idOf(key);
    const std::int64_t to = idOf(target);
    {
      auto q = c_.prepare(
          "INSERT INTO favourites (device, store_id, created_at) SELECT device, :to, created_at "
          "FROM favourites WHERE store_id = :from ON CONFLICT (device, store_id) DO NOTHING");
      q->bind(":to", to).bind(":from", from).run();
    }
    {
      auto q = c_.prepare(
          "INSERT INTO ratings (device, store_id, stars, rated_at) SELECT device, :to, stars, "
          "rated_at FROM ratings WHERE store_id = :from ON CONFLICT (device, store_id) DO "
          "NOTHING");
      q->bind(":to", to).bind(":from", from).run();
    }
    {
      auto q = c_.prepare(
          "UPDATE stores SET rating_sum = (SELECT coalesce(sum(stars), 0) FROM ratings WHERE "
          "store_id = :id), rating_count = (SELECT count(*) FROM ratings WHERE store_id = :id) "
          "WHERE id = :id");
      q->bind(":id", to).run();
    }
    setState(key, StoreState::Rejected, "併入 " + target + "：" + by.reason);
    check(to, by.now, false);
    append(by, "merge", key, fieldsText(proposal), fieldsText(a_.read(key)), "併入 " + target);
    append(by, "merge", target, fieldsText(before), fieldsText(a_.read(target)), key + " 併入");
    t.commit();
    return Done{};
  }

  Result<Done> close(const std::string& key, const ActionBy& by) override {
    return change(key, {StoreState::Listed}, "close", by, [&] {
      setState(key, StoreState::Closed, std::nullopt);
      check(idOf(key), 0, true);
    });
  }

  Result<Done> reopen(const std::string& key, const ActionBy& by) override {
    return change(key, {StoreState::Closed}, "reopen", by, [&] {
      setState(key, StoreState::Listed, std::nullopt);
      check(idOf(key), by.now, true);
    });
  }

  Result<Done> correct(const Store& store, const ActionBy& by) override {
    return change(store.key, {StoreState::Listed, StoreState::Proposed}, "correct", by, [&] {
      Store s = *a_.read(store.key);
      s.name = store.name;
      s.types = store.types;
      s.phone = store.phone;
      s.address = store.address;
      s.county = store.county;
      s.town = store.town;
      s.lat = store.lat;
      s.lon = store.lon;
      s.openingHours = store.openingHours;
      s.restDays = store.restDays;
      s.url = store.url;
      s.directions = store.directions;
      s.cardsAccepted = store.cardsAccepted;
      a_.write(s);
      check(idOf(store.key), by.now, true);
    });
  }

  Result<Done> confirm(const std::string& key, const ActionBy& by) override {
    return change(key, {StoreState::Listed}, "confirm", by,
                  [&] { check(idOf(key), by.now, true); });
  }

  std::vector<std::string> importStores(const StoreBatches& batches, const ActionBy& by) override {
    BulkWrite bulk(c_);
    Transaction t(c_);
    std::vector<std::string> keys;
    // The entries of the stores, a statement's worth at a time; their strings keep their memory.
    // Copied, the entries go a few thousand at a time.
    const bool copies = c_.copies();
    const std::size_t kRows = copies ? 4096 : sql::RowsSql::kMaxRows;
    std::vector<std::string> before(copies ? 1 : kRows), after(copies ? 1 : kRows);
    std::size_t rows = 0;
    sql::CopyRows copied;
    const auto flush = [&] {
      if (copies) {
        if (rows > 0) {
          c_.copy(
              "audit_log (at, operator, action, store_key, reason, before_json, after_json, "
              "detail)",
              copied.data());
        }
        copied.clear();
        rows = 0;
        return;
      }
      const std::size_t first = keys.size() - rows;
      sql::eachRows(
          c_, auditRows_, rows,
          [&](Statement& q, std::size_t i, int at) {
            q.bindAt(at, by.now)
                .bindKeptAt(at + 1, by.operatorName)
                .bindKeptAt(at + 2, std::string_view("import"))
                .bindKeptAt(at + 3, keys[first + i])
                .bindKeptAt(at + 4, by.reason)
                .bindKeptAt(at + 5, before[i])
                .bindKeptAt(at + 6, after[i])
                .bindKeptAt(at + 7, std::string_view(""));
          },
          [](Statement&) {});
      rows = 0;
    };
    a_.writeMany(batches,
                 [&](const std::string& key, const std::optional<Store>& was, const Store& now) {
                   const std::size_t slot = copies ? 0 : rows;
                   before[slot].clear();
                   if (was) appendStoreFieldsText(before[slot], *was);
                   after[slot].clear();
                   appendStoreFieldsText(after[slot], now);
                   keys.push_back(key);
                   if (copies) {
                     copied.integer(by.now)
                         .text(by.operatorName)
                         .text("import")
                         .text(key)
                         .text(by.reason)
                         .text(before[slot])
                         .text(after[slot])
                         .text("")
                         .end();
                   }
                   if (++rows == kRows) flush();
                 });
    flush();
    append(by, "import", "", "", "", std::to_string(keys.size()) + " 家店");
    t.commit();
    if (keys.size() >= kAnalyzedImport && c_.dialect() == sql::Dialect::Postgres) analyzeStores();
    return keys;
  }

  // PostgreSQL plans the reads of a table filled in bulk from its statistics; until autovacuum
  // gathers them, the export of 100 000 imported stores takes three times as long. A small
  // sample (0.07 s there, against 0.4 s at the default) is enough for the plans of key and id
  // reads. They only help the planner: the import has committed, so a failure here is not its.
  void analyzeStores() {
    try {
      Transaction t(c_);
      c_.exec("SET LOCAL default_statistics_target = 10");
      c_.exec("ANALYZE stores, store_videos");
      t.commit();
    } catch (const std::exception&) {
    }
  }

  void setAndroidVersion(const std::string& version, const ActionBy& by) override {
    Transaction t(c_);
    {
      auto q = c_.prepare(
          "INSERT INTO settings (name, value) VALUES (:name, :value) "
          "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
      q->bind(":name", kAndroidVersionSetting).bind(":value", version).run();
    }
    append(by, "set-version", "", "", "", version);
    t.commit();
  }

  void record(const AuditEntry& e) override {
    Transaction t(c_);
    append({e.operatorName, e.reason, e.time}, e.action, e.storeKey, e.before, e.after, e.detail);
    t.commit();
  }

  Page<AuditEntry> audit(const AuditQuery& query) override {
    std::string where = "TRUE";
    if (query.storeKey) where += " AND store_key = :store";
    if (!query.text.empty()) {
      where +=
          " AND instr(lower(operator || '\n' || action || '\n' || store_key || '\n' || reason "
          "|| '\n' || detail || '\n' || before_json || '\n' || after_json), lower(:text)) > 0";
    }
    Page<AuditEntry> page;
    {
      std::string sql =
          "SELECT id, at, operator, action, store_key, reason, before_json, after_json, detail "
          "FROM audit_log WHERE " +
          where;
      if (query.beforeId) sql += " AND id < :before";
      sql += " ORDER BY id DESC LIMIT :limit";
      auto q = c_.prepare(sql);
      bindAudit(*q, query);
      if (query.beforeId) q->bind(":before", *query.beforeId);
      q->bind(":limit", query.limit + 1);
      while (q->step()) {
        page.rows.push_back({q->integer(0), q->integer(1), q->text(2), q->text(3), q->text(4),
                             q->text(5), q->text(6), q->text(7), q->text(8)});
      }
    }
    {
      auto q = c_.prepare("SELECT count(*) FROM audit_log WHERE " + where);
      bindAudit(*q, query);
      if (q->step()) page.total = q->integer(0);
    }
    trimToLimit(page, query.limit);
    return page;
  }

 private:
  static void bindAudit(Statement& q, const AuditQuery& query) {
    if (query.storeKey) q.bind(":store", *query.storeKey);
    if (!query.text.empty()) q.bind(":text", query.text);
  }

  // Runs `apply` on the store `key` when it is in one of `states`, with the audit entry of
  // `action` holding its fields before and after.
  template <typename Apply>
  Result<Done> change(const std::string& key, std::initializer_list<StoreState> states,
                      const char* action, const ActionBy& by, Apply apply) {
    Transaction t(c_);
    const auto before = a_.read(key);
    if (!before) return failure(Failure::Kind::UnknownStore);
    if (std::find(states.begin(), states.end(), before->state) == states.end())
      return failure(Failure::Kind::WrongState);
    apply();
    append(by, action, key, fieldsText(before), fieldsText(a_.read(key)), "");
    t.commit();
    return Done{};
  }

  std::int64_t idOf(const std::string& key) {
    auto q = c_.prepare("SELECT id FROM stores WHERE key = :key");
    q->bind(":key", key);
    if (!q->step()) throw StorageError("no store " + key);
    return q->integer(0);
  }

  // The state and, when given, the review note of a store.
  void setState(const std::string& key, StoreState state, const std::optional<std::string>& note) {
    auto q = c_.prepare(
        "UPDATE stores SET state = :state, review_note = coalesce(:note, review_note) WHERE key = "
        ":key");
    q->bind(":state", toText(state)).bind(":key", key);
    if (note) q->bind(":note", *note);
    q->run();
  }

  // Records an operator's check of a store: confirmed at `confirmedAt` (0: not confirmed now),
  // and, when `reportsHandled`, every report so far as handled.
  void check(std::int64_t id, std::int64_t confirmedAt, bool reportsHandled) {
    auto q = c_.prepare(
        "INSERT INTO store_checks (store_id, confirmed_at, reports_checked_through) VALUES (:id, "
        ":confirmed, CASE WHEN :handled = 1 THEN (SELECT coalesce(max(id), 0) FROM reports WHERE "
        "store_id = :id) ELSE 0 END) ON CONFLICT (store_id) DO UPDATE SET confirmed_at = "
        "greatest(store_checks.confirmed_at, excluded.confirmed_at), reports_checked_through = "
        "greatest(store_checks.reports_checked_through, excluded.reports_checked_through)");
    q->bind(":id", id).bind(":confirmed", confirmedAt).bind(":handled", reportsHandled ? 1 : 0);
    q->run();
  }

  void append(const ActionBy& by, const std::string& action, const std::string& key,
              const std::string& before, const std::string& after, const std::string& detail) {
    auto q = c_.prepare(
        "INSERT INTO audit_log (at, operator, action, store_key, reason, before_json, "
        "after_json, detail) VALUES (:at, :operator, :action, :key, :reason, :before, :after, "
        ":detail)");
    q->bind(":at", by.now)
        .bind(":operator", by.operatorName)
        .bind(":action", action)
        .bind(":key", key)
        .bind(":reason", by.reason)
        .bind(":before", before)
        .bind(":after", after)
        .bind(":detail", detail)
        .run();
  }

  Connection& c_;
  StoreAccess a_;
  sql::RowsSql auditRows_{
      "INSERT INTO audit_log (at, operator, action, store_key, reason, before_json, after_json, "
      "detail) VALUES ",
      8, ""};
};

}  // namespace

std::unique_ptr<ConsoleStorage> makeConsoleStorage(Connection& connection, StoreAccess access) {
  return std::make_unique<SqlConsole>(connection, std::move(access));
}

}  // namespace qinghe::server
