#include <gtest/gtest.h>

#include "server/api/api.h"
#include "server/console/console.h"

namespace qinghe::server {
namespace {

// Which requests of the API the server answers on its blocking threads.
TEST(MayBlock, WritesAndTheConsoleBlockReadsAndTheMemoryListsDoNot) {
  struct Case {
    const char* method;
    const char* target;
    bool blocking;
  } cases[] = {
      // The lists answered from memory, with or without a trailing slash or a query.
      {"POST", "/v1/meal/test/countyallDistance?User=d", false},
      {"POST", "/v1/meal/test/countyall", false},
      {"POST", "/v1/meal/test/storesall/", false},
      // Reads.
      {"GET", "/v1/version", false},
      {"GET", "/v1/meal/test/InsidePages/k01?User=d", false},
      {"GET", "/v1/favorites/test/favorites/meal?User=d", false},
      {"GET", "/v1/image/test/a.jpg", false},
      {"GET", "/v1/no/such/endpoint", false},
      // Writes and the other POSTs.
      {"POST", "/v1/user/loginuser", true},
      {"POST", "/v1/favorites/test/favorites", true},
      {"POST", "/v1/favorites/test/favoritesdelete", true},
      {"POST", "/v1/score/test/score", true},
      {"POST", "/v1/closed/test/closed", true},
      {"POST", "/v1/meal/test/addmeal", true},
      {"POST", "/v1/video/test/SearchVideo", true},
      // Any other method on /v1/, on a known path or not.
      {"PUT", "/v1/meal/test/countyall", true},
      {"DELETE", "/v1/favorites/test/favorites", true},
      {"POST", "/v1/version", true},
      {"POST", "/v1/no/such/endpoint", true},
      // The console, reads too.
      {"GET", "/admin", true},
      {"GET", "/admin/", true},
      {"GET", "/admin/api/queue", true},
      {"POST", "/admin/api/import", true},
      // Outside both.
      {"GET", "/", false},
      {"POST", "/v2/meal/test/addmeal", false},
      {"GET", "/maps/api/geocode/json", false},
      {"POST", "/administrator", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mayBlock(makeRequest(c.method, c.target)), c.blocking) << c.method << " " << c.target;
  }
}

// Which requests the server answers on the password checks' own threads.
TEST(MayBlock, OnlyTheSignInAndANewPasswordCheckAPassword) {
  struct Case {
    const char* method;
    const char* target;
    bool checks;
  } cases[] = {
      {"POST", "/admin/login", true},       {"POST", "/admin/api/password", true},
      {"GET", "/admin/login", false},       {"POST", "/admin/api/logout", false},
      {"POST", "/admin/api/import", false}, {"POST", "/v1/user/loginuser", false},
      {"POST", "/admin/login/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checksPassword(makeRequest(c.method, c.target)), c.checks)
        << c.method << " " << c.target;
  }
}

}  // namespace
}  // namespace qinghe::server
