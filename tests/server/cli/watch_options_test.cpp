#include <gtest/gtest.h>

#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Malformed values of the options for watching the server stop it before it starts.
TEST(WatchOptions, MalformedValuesExitWithStatus2) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"serve", "--metrics-from", "10.0.0.0/33"},
       "qinghe-server serve: --metrics-from: must be an IPv4 or IPv6 network (ADDRESS/BITS), not "
       "\"10.0.0.0/33\""},
      {{"serve", "--metrics-from", "10.0.0.0/8", "--metrics-from", "example.org"},
       "not \"example.org\""},
  };
  for (const auto& c : cases) {
    const CommandRun run = runServerCommand(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
}  // namespace qinghe::server::test
