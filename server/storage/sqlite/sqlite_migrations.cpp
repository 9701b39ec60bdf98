#include "server/storage/sqlite/sqlite_migrations.h"

#include <array>
#include <string>

#include "server/text/name_pieces.h"

namespace qinghe::server::sqlite {
namespace {

// Writes the name pieces of every store (see name_pieces.h).
void addNamePieces(Connection& c) {
  std::vector<std::pair<std::int64_t, std::string>> names;
  {
    auto q = c.prepare("SELECT id, name_folded FROM stores");
    while (q->step())
      names.emplace_back(q->integer(0), q->text(1));
  }
  for (const auto& [id, folded] : names) {
    for (auto piece : namePieces(folded)) {
      auto q =
          c.prepare("INSERT OR IGNORE INTO store_name_pieces (piece, store_id) VALUES (:p, :id)");
      q->bind(":p", static_cast<std::int64_t>(piece)).bind(":id", id).run();
    }
  }
}

struct Migration {
  const char* sql;
  void (*then)(Connection&) = nullptr;  // runs after the SQL, in the same transaction
};

// Migration n (from 1) is kMigrations[n - 1]. Append new ones; never edit applied ones.
const std::array<Migration, 9> kMigrations = {{
    {R"sql(
CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE areas (county TEXT PRIMARY KEY, position INTEGER NOT NULL);
CREATE TABLE towns (
  county TEXT NOT NULL REFERENCES areas(county) ON DELETE CASCADE,
  town TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY (county, town));
CREATE TABLE restaurant_types (name TEXT PRIMARY KEY, position INTEGER NOT NULL);
CREATE TABLE stores (
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  name_folded TEXT NOT NULL,
  types_json TEXT NOT NULL DEFAULT '[]',
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  county TEXT NOT NULL DEFAULT '',
  town TEXT NOT NULL DEFAULT '',
  lat REAL NOT NULL,
  lon REAL NOT NULL,
  opening_hours TEXT NOT NULL DEFAULT '',
  rest_days TEXT NOT NULL DEFAULT '',
  url TEXT NOT NULL DEFAULT '',
  directions TEXT NOT NULL DEFAULT '',
  cards_accepted INTEGER NOT NULL DEFAULT 0,
  owner_proposed INTEGER NOT NULL DEFAULT 0,
  created_by TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('listed', 'proposed', 'rejected')),
  review_note TEXT NOT NULL DEFAULT '',
  rating_sum INTEGER NOT NULL DEFAULT 0,
  rating_count INTEGER NOT NULL DEFAULT 0);
CREATE INDEX stores_state_county ON stores (state, county, town);
CREATE INDEX stores_state_created ON stores (state, created_at);
CREATE INDEX stores_state_name ON stores (state, name, key);
CREATE INDEX stores_state_lat ON stores (state, lat);
CREATE INDEX stores_phone ON stores (phone);
CREATE TABLE store_types (
  store_id INTEGER NOT NULL REFERENCES stores(id) ON DELETE CASCADE,
  type_name TEXT NOT NULL,
  PRIMARY KEY (store_id, type_name)) WITHOUT ROWID;
CREATE INDEX store_types_type ON store_types (type_name, store_id);
CREATE TABLE store_videos (
  store_id INTEGER NOT NULL REFERENCES stores(id) ON DELETE CASCADE,
  video_id TEXT NOT NULL,
  position INTEGER NOT NULL,
  PRIMARY KEY (store_id, video_id));
CREATE INDEX store_videos_video ON store_videos (video_id);
CREATE TABLE devices (id TEXT PRIMARY KEY, first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);
CREATE TABLE favourites (
  device TEXT NOT NULL REFERENCES devices(id),
  store_id INTEGER NOT NULL REFERENCES stores(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (device, store_id));
CREATE INDEX favourites_device_time ON favourites (device, created_at);
CREATE TABLE ratings (
  device TEXT NOT NULL REFERENCES devices(id),
  store_id INTEGER NOT NULL REFERENCES stores(id) ON DELETE CASCADE,
  stars INTEGER NOT NULL CHECK (stars BETWEEN 1 AND 5),
  rated_at INTEGER NOT NULL,
  PRIMARY KEY (device, store_id));
CREATE INDEX ratings_store ON ratings (store_id);
CREATE TABLE reports (
  id INTEGER PRIMARY KEY,
  device TEXT NOT NULL REFERENCES devices(id),
  store_id INTEGER NOT NULL REFERENCES stores(id) ON DELETE CASCADE,
  kind INTEGER NOT NULL CHECK (kind BETWEEN 1 AND 3),
  remark TEXT NOT NULL,
  reported_at INTEGER NOT NULL);
CREATE INDEX reports_store ON reports (store_id, kind, device, reported_at);
CREATE TABLE activities (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  image TEXT NOT NULL,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  date_time TEXT NOT NULL,
  address TEXT NOT NULL,
  url TEXT NOT NULL,
  phone TEXT NOT NULL);
CREATE INDEX activities_start ON activities (start_date, id);
CREATE TABLE videos (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  presenter TEXT NOT NULL,
  duration TEXT NOT NULL,
  tags_json TEXT NOT NULL,
  category TEXT NOT NULL,
  published_at TEXT NOT NULL,
  description TEXT NOT NULL,
  view_count INTEGER NOT NULL,
  search_folded TEXT NOT NULL);
CREATE INDEX videos_category ON videos (category, published_at, id);
CREATE INDEX videos_published ON videos (published_at, id);
)sql"},
    // Nearby searches of one county narrow by latitude first.
    {R"sql(
CREATE INDEX stores_state_county_lat ON stores (state, county, lat);
)sql"},
    // The web console: closed stores, operators, the append-only audit log and the operators'
    // checks of stores. SQLite cannot alter a CHECK constraint; widening one changes no stored
    // row, so the declaration of stores is rewritten in place (the procedure SQLite documents
    // for such changes), and the tables created after it make every connection read the schema
    // anew.
    {R"sql(
PRAGMA writable_schema = ON;
UPDATE sqlite_schema SET sql = replace(sql, '''rejected''))', '''rejected'', ''closed''))')
  WHERE type = 'table' AND name = 'stores';
PRAGMA writable_schema = RESET;
CREATE TABLE operators (
  name TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL,
  must_change INTEGER NOT NULL,
  password_version INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE audit_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at INTEGER NOT NULL,
  operator TEXT NOT NULL,
  action TEXT NOT NULL,
  store_key TEXT NOT NULL,
  reason TEXT NOT NULL,
  before_json TEXT NOT NULL,
  after_json TEXT NOT NULL,
  detail TEXT NOT NULL);
CREATE INDEX audit_log_store ON audit_log (store_key, id);
CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log
  BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log
  BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
CREATE TABLE store_checks (
  store_id INTEGER PRIMARY KEY REFERENCES stores(id) ON DELETE CASCADE,
  confirmed_at INTEGER NOT NULL DEFAULT 0,
  reports_checked_through INTEGER NOT NULL DEFAULT 0);
CREATE INDEX favourites_store_created ON favourites (store_id, created_at);
CREATE INDEX ratings_store_rated ON ratings (store_id, rated_at);
)sql"},
    // Each process keeps the store lists in memory: every write that changes what they show
    // logs the store here (its latest change only; 0 stands for the areas), so that each
    // process reads what changed since it last looked. Search looks up name pieces.
    {R"sql(
CREATE TABLE store_changes (store_id INTEGER PRIMARY KEY, seq INTEGER NOT NULL);
CREATE INDEX store_changes_seq ON store_changes (seq);
CREATE TRIGGER stores_inserted AFTER INSERT ON stores BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (NEW.id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER stores_updated AFTER UPDATE ON stores BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (NEW.id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER stores_deleted AFTER DELETE ON stores BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (OLD.id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER reports_inserted AFTER INSERT ON reports WHEN NEW.kind = 2 BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (NEW.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER reports_deleted AFTER DELETE ON reports WHEN OLD.kind = 2 BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (OLD.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER reports_updated AFTER UPDATE ON reports BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (OLD.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
  INSERT INTO store_changes (store_id, seq)
    VALUES (NEW.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER store_videos_inserted AFTER INSERT ON store_videos BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (NEW.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER store_videos_deleted AFTER DELETE ON store_videos BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (OLD.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER store_videos_updated AFTER UPDATE ON store_videos BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (OLD.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
  INSERT INTO store_changes (store_id, seq)
    VALUES (NEW.store_id, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER areas_changed_insert AFTER INSERT ON areas BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (0, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER areas_changed_update AFTER UPDATE ON areas BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (0, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER areas_changed_delete AFTER DELETE ON areas BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (0, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER towns_changed_insert AFTER INSERT ON towns BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (0, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER towns_changed_update AFTER UPDATE ON towns BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (0, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TRIGGER towns_changed_delete AFTER DELETE ON towns BEGIN
  INSERT INTO store_changes (store_id, seq)
    VALUES (0, (SELECT coalesce(max(seq), 0) + 1 FROM store_changes))
    ON CONFLICT (store_id) DO UPDATE SET seq = excluded.seq;
END;
CREATE TABLE store_name_pieces (
  piece INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  PRIMARY KEY (piece, store_id)) WITHOUT ROWID;
)sql",
     &addNamePieces},
    // The export reads the stores in pages in the order of creation. The lists are answered
    // from memory: no statement looks stores up by county, town or phone, or types by name, so
    // those indexes only cost every write.
    {R"sql(
CREATE INDEX stores_created_key ON stores (created_at, key);
DROP INDEX stores_state_county;
DROP INDEX stores_state_county_lat;
DROP INDEX stores_phone;
DROP INDEX store_types_type;
)sql"},
    // Only the proposals are listed by time of creation; listed stores, nearly all of them, no
    // longer pay for that index on every write. No statement finds stores by latitude: the
    // duplicate check also matches phones, so it reads every listed store anyway.
    {R"sql(
DROP INDEX stores_state_created;
DROP INDEX stores_state_lat;
CREATE INDEX stores_proposed_created ON stores (created_at, key) WHERE state = 'proposed';
)sql"},
    // Nothing reads a store's types from a table of their own: every reader takes them from
    // stores.types_json.
    {R"sql(
DROP TABLE store_types;
)sql"},
    // REPLACE deletes the row it replaces without firing the DELETE trigger: an insert that names
    // an existing entry is refused before that can happen.
    {R"sql(
CREATE TRIGGER audit_log_no_replace BEFORE INSERT ON audit_log
  WHEN EXISTS (SELECT 1 FROM audit_log WHERE id = NEW.id)
  BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
)sql"},
    // Transfer codes are kept by their hash only; the misses count the wrong codes a device or
    // an address sent lately.
    {R"sql(
CREATE TABLE transfer_codes (
  code_hash TEXT PRIMARY KEY,
  device TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER,
  used_by TEXT);
CREATE INDEX transfer_codes_expires ON transfer_codes (expires_at);
CREATE TABLE transfer_misses (who TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX transfer_misses_who ON transfer_misses (who, at);
CREATE INDEX transfer_misses_at ON transfer_misses (at);
)sql"},
}};

}  // namespace

int latestSchemaVersion() {
  return static_cast<int>(kMigrations.size());
}

void migrate(Connection& c) {
  c.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at "
      "INTEGER NOT NULL)");
  for (int version = 1; version <= latestSchemaVersion(); ++version) {
    Transaction t(c);
    bool applied = false;
    {
      auto q = c.prepare("SELECT 1 FROM schema_migrations WHERE version = :v");
      q->bind(":v", version);
      applied = q->step();
    }
    if (!applied) {
      const Migration& m = kMigrations[static_cast<std::size_t>(version - 1)];
      c.exec(m.sql);
      if (m.then) m.then(c);
      auto q = c.prepare(
          "INSERT INTO schema_migrations (version, applied_at) VALUES (:v, strftime('%s','now'))");
      q->bind(":v", version).run();
    }
    t.commit();
  }
}

}  // namespace qinghe::server::sqlite
