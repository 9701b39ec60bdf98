/*
 * Checks the helper that gives each server test its database, using libpq directly rather than the
 * server's own storage code. On PostgreSQL two calls with the same arguments must yield two
 * separate, working databases; on SQLite the url must name a file in the test's folder. Each test
 * skips itself on the other kind of database.
 */
#include "support/test_database.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <regex>
#include <string>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// PQconnectdb returns an object even when connecting fails; it holds the error message and still
// needs PQfinish. EXPECT is used because ASSERT cannot return from a function with a result, so
// the caller checks the status again.
Connection connect(const std::string& url) {
  Connection conn(PQconnectdb(url.c_str()), PQfinish);
  EXPECT_EQ(PQstatus(conn.get()), CONNECTION_OK) << url << ": " << PQerrorMessage(conn.get());
  return conn;
}

// The first cell of `sql`'s answer; "" (and a failure) when the statement fails.
std::string scalar(PGconn* conn, const std::string& sql) {
  Result result(PQexec(conn, sql.c_str()), PQclear);
  const auto status = PQresultStatus(result.get());
  EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
      << sql << ": " << PQerrorMessage(conn);
  // The cell's memory belongs to the result, so it is copied into the returned string before the
  // result is cleared. A statement without rows, such as CREATE TABLE, gives "".
  return status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0)
                                                                  : "";
}

TEST(TestDatabase, GivesEachCallItsOwnWorkingDatabaseOnPostgres) {
  if (!testOnPostgres()) GTEST_SKIP() << "the server tests run on SQLite here";
  TempDir dir;
  const std::string first = testDatabaseUrl(dir.path(), "store.db");
  const std::string second = testDatabaseUrl(dir.path(), "store.db");
  ASSERT_NE(first, second);

  const Connection a = connect(first);
  const Connection b = connect(second);
  ASSERT_EQ(PQstatus(a.get()), CONNECTION_OK);
  ASSERT_EQ(PQstatus(b.get()), CONNECTION_OK);
  const std::string nameA = scalar(a.get(), "SELECT current_database()");
  const std::string nameB = scalar(b.get(), "SELECT current_database()");
  EXPECT_NE(nameA, nameB);
  // The whole name must match, and the url must end in the name the server itself reports.
  for (const auto& [url, name] : {std::pair{first, nameA}, std::pair{second, nameB}}) {
    EXPECT_TRUE(std::regex_match(name, std::regex("qh_[a-z0-9_]+"))) << name;
    EXPECT_TRUE(url.ends_with("/" + name)) << url;
  }

  // A table made in one is not in the other.
  scalar(a.get(), "CREATE TABLE only_here (id integer)");
  // Finding the table here first proves that the query can see it, so the 0 from the other
  // database means it is absent.
  EXPECT_EQ(scalar(a.get(), "SELECT count(*) FROM pg_tables WHERE tablename = 'only_here'"), "1");
  EXPECT_EQ(scalar(b.get(), "SELECT count(*) FROM pg_tables WHERE tablename = 'only_here'"), "0");
}

TEST(TestDatabase, IsAFileInTheTestFolderOnSqlite) {
  if (testOnPostgres()) GTEST_SKIP() << "the server tests run on PostgreSQL here";
  TempDir dir;
  EXPECT_EQ(testDatabaseUrl(dir.path(), "store.db"),
            "sqlite:" + (dir.path() / "store.db").string());
}

}  // namespace
}  // namespace qinghe::server::test
