/*
 * Checks that a SQLite backup taken from a database in use can be restored, and that restore
 * refuses a folder with content or a file that is no database. Live sets up a data folder with a
 * seeded database, and Writer keeps adding rows to it from a thread of its own. The tests run
 * backup and restore as commands, then compare exports, key files and row counts that queryFile
 * reads straight from the files. An exact comparison needs the writer paused from before the
 * backup until the live side has been read.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/cli/sqlite_backup.h"
#include "support/server_process.h"
#include "support/test_database.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace fs = std::filesystem;

// The text of the first column of each row of `sql` on the SQLite file `path`, opened read-only.
std::string queryFile(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  // A file that cannot be opened gives an empty string, and a statement that cannot be prepared
  // gives SQLite's message, so a failed query shows up in the comparison of the caller.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK) {
      while (sqlite3_step(q) == SQLITE_ROW) {
        // Rows are joined with a bar, so more than one integrity problem would read as
        // "first|second" and not as "ok".
        if (!out.empty()) out += '|';
        const unsigned char* text = sqlite3_column_text(q, 0);
        out += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
    } else {
      out = sqlite3_errmsg(db);
    }
    sqlite3_finalize(q);
  }
  // The handle is closed after a failed open too, since SQLite usually allocates one even then.
  // The statement has to be finalized first.
  sqlite3_close(db);
  return out;
}

// Writes proposals, favourites and ratings through a connection of its own, as the server's
// requests would, until it ends; pause() returns once no write is under way.
class Writer {
 public:
  explicit Writer(Database& db) : storage_(db.connect()) {
    // The thread starts in the body, when the members it uses are already initialised.
    thread_ = std::thread([this] { run(); });
  }
  // Clearing paused_ and setting stop_ releases a writer that is still paused, so join cannot hang
  // on it. The connection is destroyed only after the thread has ended.
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      paused_ = false;
    }
    cv_.notify_all();
    thread_.join();
  }
  // Asks for a pause and waits for the writer to confirm it. The writer looks at the request only
  // between rounds, so the round under way is finished first.
  void pause() {
    std::unique_lock lock(mutex_);
    pauseWanted_ = true;
    cv_.wait(lock, [&] { return paused_; });
  }
  void resume() {
    {
      std::lock_guard lock(mutex_);
      pauseWanted_ = false;
      paused_ = false;
    }
    cv_.notify_all();
  }
  // Waits until the writer has written `n` more rounds.
  void waitRounds(int n) {
    std::unique_lock lock(mutex_);
    const int target = rounds_ + n;
    cv_.wait(lock, [&] { return rounds_ >= target || stop_; });
  }

 private:
  void run() {
    for (int i = 0;; ++i) {
      {
        std::unique_lock lock(mutex_);
        if (pauseWanted_) {
          paused_ = true;
          cv_.notify_all();
          // Waiting releases the mutex, which lets pause() see the flag and return. The predicate
          // keeps a stray wake-up from restarting the writes.
          cv_.wait(lock, [&] { return !paused_ || stop_; });
        }
        if (stop_) return;
      }
      Store proposal;
      proposal.name = "備份測試店" + std::to_string(i);
      proposal.county = "高雄市";
      proposal.town = "左營區";
      proposal.lat = kOriginLat + 0.0001 * (i % 100);
      proposal.lon = kOriginLon;
      proposal.createdBy = "writer";
      const std::string key = storage_->app().propose(proposal);
      const std::string device = "device-" + std::to_string(i);
      storage_->app().addFavourite(device, key, 1700000000 + i);
      // The keys cycle through k01 to k09, and the ratings below through k10 to k19 with 1 to 5
      // stars. Round 12 adds k04 as a favourite and gives k12 three stars.
      storage_->app().addFavourite(device, "k0" + std::to_string(1 + i % 9), 1700000000 + i);
      storage_->app().rate(device, "k1" + std::to_string(i % 10), 1 + i % 5, 1700000000 + i);
      {
        std::lock_guard lock(mutex_);
        // Counted after the last write of the round, so waitRounds() counts complete rounds only.
        ++rounds_;
      }
      cv_.notify_all();
    }
  }

  std::unique_ptr<Storage> storage_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // pauseWanted_ is the request and paused_ the writer's answer. These flags and rounds_ are read
  // and written under mutex_.
  bool pauseWanted_ = false;
  bool paused_ = false;
  bool stop_ = false;
  int rounds_ = 0;
  std::thread thread_;
};

struct Live {
  Live() {
    // The folder must exist before SQLite can create the database file in it.
    fs::create_directories(data);
    db = openDatabase(url);
    db->connect()->maintenance().seed(smallSeed());
  }
  std::vector<std::string> with(std::vector<std::string> args) const {
    args.insert(args.end(), {"--data", data.string()});
    return args;
  }
  // The members below build on each other in this order: data needs dir, and url needs data.
  TempDir dir;
  fs::path data = dir.path() / "data";
  std::string url = "sqlite:" + (data / "qinghe.db").string();
  std::unique_ptr<Database> db;
};

// Gives one line of stores, favourites, ratings and the sum of stars. Without coalesce the sum
// over no ratings would be NULL and turn the whole line into NULL.
const char* const kCounts =
    "SELECT (SELECT count(*) FROM stores) || ',' || (SELECT count(*) FROM favourites) || ',' || "
    "(SELECT count(*) FROM ratings) || ',' || (SELECT coalesce(sum(stars), 0) FROM ratings)";

// With the writer paused, the backup is the database of that moment: the same CSV export and
// the same favourites and ratings, after a restore too.
TEST(Backup, ACopyOfTheMomentUnderWriteLoad) {
  Live live;
  Writer writer(*live.db);
  // Twenty complete rounds guarantee the names numbered 0 to 19, which the check for 備份測試店19
  // relies on.
  writer.waitRounds(20);
  writer.pause();
  const fs::path copy = live.dir.path() / "backup.db";
  const CommandRun backup = runServerCommand(live.with({"admin", "backup", "--to", copy.string()}));
  ASSERT_EQ(backup.status, 0) << backup.err;
  const CommandRun liveExport = runServerCommand(live.with({"admin", "export"}));
  // Read before resume(), while the live file still matches the moment of the backup.
  const std::string liveCounts = queryFile(live.data / "qinghe.db", kCounts);
  writer.resume();
  writer.waitRounds(5);  // the live database moves on; the copy does not

  EXPECT_EQ(queryFile(copy, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(queryFile(copy, kCounts), liveCounts);
  EXPECT_EQ(fileText(backupKeyPath(copy)), fileText(live.data / "secret"));
  // The key file is a secret, so only its owner may read or write it.
  EXPECT_EQ(fs::status(backupKeyPath(copy)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const fs::path restored = live.dir.path() / "restored";
  const CommandRun restore =
      runServerCommand({"admin", "restore", "--from", copy.string(), "--data", restored.string()});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(fileText(restored / "secret"), fileText(live.data / "secret"));
  const CommandRun restoredExport =
      runServerCommand({"admin", "export", "--data", restored.string()});
  ASSERT_EQ(liveExport.status, 0) << liveExport.err;
  ASSERT_EQ(restoredExport.status, 0) << restoredExport.err;
  EXPECT_NE(liveExport.out.find("備份測試店19"), std::string::npos);
  EXPECT_EQ(restoredExport.out, liveExport.out);
  EXPECT_EQ(queryFile(restored / "qinghe.db", kCounts), liveCounts);
}

// A backup taken while the writer writes is a sound database that a server restored from it
// serves.
TEST(Backup, DuringWritesRestoresAndServes) {
  Live live;
  {
    // The inner block ends the writer before the restore, while the backup itself runs against
    // ongoing writes. No exact counts are compared with the live database here, as they keep
    // moving.
    Writer writer(*live.db);
    writer.waitRounds(10);
    const fs::path copy = live.dir.path() / "backup.db";
    const CommandRun backup =
        runServerCommand(live.with({"admin", "backup", "--to", copy.string()}));
    ASSERT_EQ(backup.status, 0) << backup.err;
    writer.waitRounds(5);
    EXPECT_EQ(queryFile(copy, "PRAGMA integrity_check"), "ok");
    // In this mode the copy is complete in one file and needs no write-ahead log beside it.
    EXPECT_EQ(queryFile(copy, "PRAGMA journal_mode"), "delete");
    EXPECT_FALSE(fs::exists(copy.string() + ".partial"));
  }
  const fs::path copy = live.dir.path() / "backup.db";
  const fs::path restored = live.dir.path() / "restored";
  ASSERT_EQ(
      runServerCommand({"admin", "restore", "--from", copy.string(), "--data", restored.string()})
          .status,
      0);
  ServerProcess process(restored);
  ASSERT_NE(process.port(), 0) << process.startOutput();
  const Reply page = httpRequest(process.port(), "GET", "/v1/meal/test/InsidePages/k01?User=x");
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.json()["result"][0]["_key"], "k01") << page.body;
  const std::string nearby = "/v1/meal/test/countyallDistance?User=x";
  const nlohmann::json body = {{"name", "高雄市"}, {"lat2", "22.666634"}, {"lon2", "120.304028"}};
  const Reply first = httpRequest(process.port(), "POST", nearby, body.dump());
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["sum"], 25);  // the proposals are not listed
  // Serving the two requests must not have added stores, favourites or ratings.
  EXPECT_EQ(queryFile(restored / "qinghe.db", kCounts), queryFile(copy, kCounts));
}

TEST(Backup, RestoreRefusesAFolderThatIsNotEmpty) {
  Live live;
  const fs::path copy = live.dir.path() / "backup.db";
  ASSERT_EQ(runServerCommand(live.with({"admin", "backup", "--to", copy.string()})).status, 0);
  const fs::path occupied = live.dir.path() / "occupied";
  fs::create_directories(occupied);
  // An unrelated file is enough to make the folder count as occupied, and it must survive the
  // refusal.
  std::ofstream(occupied / "notes.txt") << "kept";
  const CommandRun run =
      runServerCommand({"admin", "restore", "--from", copy.string(), "--data", occupied.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error: the data folder " + occupied.string() +
                         " is not empty: restore into an empty or missing folder\n");
  EXPECT_EQ(fileText(occupied / "notes.txt"), "kept");
  EXPECT_FALSE(fs::exists(occupied / "qinghe.db"));
  // Nor over the live database.
  EXPECT_EQ(runServerCommand(live.with({"admin", "restore", "--from", copy.string()})).status, 1);
}

TEST(Backup, RestoreRefusesWhatIsNotASoundDatabase) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;  // none: no file
    const char* error;
  } cases[] = {
      {"text.db", "not a database at all, just text that is long enough", "is not a sound"},
      {"missing.db", "", "no backup at"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.path() / c.name;
    // Empty bytes mean that no file is written, which gives the missing backup case.
    if (!c.bytes.empty()) std::ofstream(file) << c.bytes;
    const fs::path target = dir.path() / (std::string("restored-") + c.name);
    const CommandRun run =
        runServerCommand({"admin", "restore", "--from", file.string(), "--data", target.string()});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // A refused restore must not leave a database behind that a server could later start on.
    EXPECT_FALSE(fs::exists(target / "qinghe.db")) << c.name;
  }
}

TEST(Backup, PostgresPointsToPgDump) {
  // The test starts no PostgreSQL server, so the hint to use pg_dump has to come without a working
  // connection.
  const CommandRun run = runServerCommand(
      {"admin", "backup", "--to", "/tmp/x.db", "--database", "postgresql://u@127.0.0.1:1/db"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("pg_dump"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qinghe::server::test
