/*
 * Opens a PostgreSQL database for the server: the constructor migrates the schema on a short-lived
 * connection, then builds the store lists that every connect() passes to its storage. Those
 * storages and the lists' own connections share one gate, while the shared stores get a pool of
 * their own.
 */
#include "server/storage/pg/pg_storage.h"

#include "server/crypto/crypto.h"
#include "server/storage/pg/pg_connect.h"
#include "server/storage/pg/pg_db.h"
#include "server/storage/pg/pg_migrations.h"
#include "server/storage/pg/pg_shared_stores.h"
#include "server/storage/sql/sql_storage.h"

namespace qinghe::server {
namespace {

class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string url) : url_(std::move(url)) {
    pg::Connection c(url_);
    pg::migrate(c);
    // Runs after migrate, so the lists meet the current schema. The lambda copies the URL and the
    // gate and so does not depend on this object's lifetime.
    lists_ = StoreLists::of(
        url_, [url = url_, gate = gate_] { return std::make_unique<pg::Connection>(url, gate); });
  }

  std::unique_ptr<Storage> connect() override {
    return makeSqlStorage(std::make_unique<pg::Connection>(url_, gate_), lists_);
  }

  // Made by whichever process asks first; every later one reads it.
  std::optional<std::string> sharedSecret() override {
    pg::Connection c(url_);
    {
      // If two processes insert different values, the second insert does nothing, and both then
      // read the first one's value below.
      auto q = c.prepare(
          "INSERT INTO server_secrets (name, value) VALUES ('page_tokens', :value) "
          "ON CONFLICT (name) DO NOTHING");
      q->bind(":value", hexOf(randomBytes(32))).run();
    }
    auto q = c.prepare("SELECT value FROM server_secrets WHERE name = 'page_tokens'");
    if (!q->step()) throw StorageError("the page-token secret is missing");
    return q->text(0);
  }

  std::optional<SharedStores> sharedStores(std::size_t writesPerMinute) override {
    return pg::sharedStoresAt(url_, writesPerMinute);
  }

 private:
  std::string url_;
  std::shared_ptr<pg::ConnectGate> gate_ = std::make_shared<pg::ConnectGate>();
  std::shared_ptr<StoreLists> lists_;
};

}  // namespace

bool isPostgresUrl(const std::string& url) {
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> openPostgresDatabase(const std::string& url) {
  return std::make_unique<PostgresDatabase>(url);
}

}  // namespace qinghe::server
