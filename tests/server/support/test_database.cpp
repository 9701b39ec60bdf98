/*
 * Gives a test its own database, a SQLite file or a new database on a PostgreSQL cluster, as the
 * environment says. For PostgreSQL, testDatabaseUrl() creates the database over a short-lived
 * connection and returns the cluster's URL with the new name in it. DatabaseOutage takes a URL of
 * that kind and shuts the one database off from a session on the "postgres" database.
 */
#include "support/test_database.h"

#include "server/storage/open/sql_open.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace qinghe::server::test {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The cluster's URL from QINGHE_TEST_POSTGRES or the file QINGHE_TEST_POSTGRES_FILE; "" when
// neither is set.
std::string clusterUrl() {
  // The variable with the URL wins over the one naming a file.
  if (std::string url = env("QINGHE_TEST_POSTGRES"); !url.empty()) return url;
  const std::string file = env("QINGHE_TEST_POSTGRES_FILE");
  if (file.empty()) return "";
  std::ifstream in(file);
  std::string url;
  // >> stops at white space, so a newline after the URL is left out. An empty or unreadable file
  // throws instead of falling back to SQLite, which would run the tests on the wrong database.
  if (!(in >> url))
    throw std::runtime_error("no PostgreSQL URL in " + file + " (did the test cluster start?)");
  return url;
}

// `url` with its database (the path after host and port) replaced by `database`.
std::string withDatabase(const std::string& url, const std::string& database) {
  const auto scheme = url.find("://");
  const auto hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const auto query = url.find('?', hostStart);
  const auto path = url.find('/', hostStart);
  const auto hostEnd = std::min(path, query);
  std::string out = url.substr(0, hostEnd) + "/" + database;
  if (query != std::string::npos) out += url.substr(query);
  return out;
}

// Unique across the processes of one test run and, by the random part, across runs.
std::string uniqueName() {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  // The counter separates names within a process, the pid those of processes running together.
  // Lower-case letters, digits and underscores need no quoting in SQL, which the statements below
  // rely on.
  return "qh_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(salt);
}

}  // namespace

bool testOnPostgres() {
  return !env("QINGHE_TEST_POSTGRES").empty() || !env("QINGHE_TEST_POSTGRES_FILE").empty();
}

std::string testDatabaseUrl(const std::filesystem::path& dir, const std::string& name) {
  const std::string cluster = clusterUrl();
  if (cluster.empty()) return "sqlite:" + (dir / name).string();
  // A connection that failed must be passed to PQfinish as well; the unique_ptr does so on the
  // throwing paths too.
  const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(cluster.c_str()), PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to " + cluster + ": " + PQerrorMessage(conn.get()));
  const std::string database = uniqueName();
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexec(conn.get(), ("CREATE DATABASE " + database).c_str()), PQclear);
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error("cannot create database " + database + ": " +
                             PQerrorMessage(conn.get()));
  return withDatabase(cluster, database);
}

DatabaseOutage::DatabaseOutage(const std::string& url)
    : name_(url.substr(url.rfind('/') + 1)),
      cluster_(connectSql(url.substr(0, url.rfind('/') + 1) + "postgres")) {
  // New sessions are refused before the old ones are ended; the other way round, a client could
  // reconnect in between.
  cluster_->exec("ALTER DATABASE " + name_ + " ALLOW_CONNECTIONS false");
  auto q = cluster_->prepare(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = :name");
  // This object's own session is on "postgres", so the filter by name does not end it.
  q->bind(":name", name_);
  while (q->step()) {
  }
}

void DatabaseOutage::back() {
  // The destructor calls this as well, so after an explicit back() it has nothing left to do.
  if (!down_) return;
  cluster_->exec("ALTER DATABASE " + name_ + " ALLOW_CONNECTIONS true");
  down_ = false;
}

}  // namespace qinghe::server::test
