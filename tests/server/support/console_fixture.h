#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/console/console.h"
#include "support/test_server.h"

namespace qinghe::server::test {

// A signed-in operator as a browser holds it: the session cookie and the CSRF token.
struct Signed {
  std::string cookie;  // "qh_console=..."
  std::string csrf;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=%E5%8F%B0": the fields form-encoded.
std::string formBody(const FormFields& fields);

// The test server with the console under /admin/ and one operator, "ada", whose password is
// kAdaPassword and needs no change. Operators made here hash with a small scrypt cost.
class ConsoleTest : public ::testing::Test {
 protected:
  static constexpr const char* kAdaPassword = "ada-password-123";

  explicit ConsoleTest(const ConsoleOptions& options = {});

  // Adds an operator with a cheap hash.
  void addOperator(const std::string& name, const std::string& password, bool mustChange);

  // POST /admin/login; the answer as it comes.
  Reply login(const std::string& name, const std::string& password,
              const std::map<std::string, std::string>& headers = {});
  // Signs in and reads the CSRF token of the session; fails the test when it cannot.
  Signed signIn(const std::string& name = "ada", const std::string& password = kAdaPassword);

  Reply get(const std::string& target, const Signed& who,
            const std::map<std::string, std::string>& headers = {});
  // A form post with the session's CSRF token in the form.
  Reply post(const std::string& target, const Signed& who, FormFields fields = {});
  // A form post as given, without adding a token.
  Reply postBare(const std::string& target, const std::string& cookie, const FormFields& fields,
                 std::map<std::string, std::string> headers = {});

  // The audit entries of one store, newest first.
  std::vector<AuditEntry> auditOf(const std::string& key);
  ConsoleStorage& console() { return server.storage().console(); }
  std::int64_t now() { return server.clock().load(); }

  TestServer server;
};

}  // namespace qinghe::server::test
