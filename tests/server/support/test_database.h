#pragma once

#include <filesystem>
#include <string>

namespace qinghe::server::test {

// True when the server tests run on a PostgreSQL cluster: QINGHE_TEST_POSTGRES holds its URL,
// or QINGHE_TEST_POSTGRES_FILE names a file holding it.
bool testOnPostgres();

// The URL of a fresh database for one test. On PostgreSQL a new database on the test cluster
// (named qh_ and a unique suffix, same host, port and user); else "sqlite:" + dir / name.
// Throws std::runtime_error when the cluster cannot be reached or the database not created.
std::string testDatabaseUrl(const std::filesystem::path& dir, const std::string& name);

}  // namespace qinghe::server::test
