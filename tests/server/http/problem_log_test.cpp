/*
 * Checks the one-line form of a reported problem at three levels: the formatting function alone, a
 * running server whose handler throws, and a command that fails.
 */
#include "server/http/problem_log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "server/http/http_server.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

// Control characters inside a message become `\x` and two hex digits, so a message cannot start a
// second line; trailing line feeds are dropped, and UTF-8 text stays as it is.
TEST(ProblemLog, OneLineWithItsLevel) {
  const struct {
    Severity severity;
    const char* message;
    const char* line;
  } cases[] = {
      {Severity::Error, "cannot open the database", "error: cannot open the database\n"},
      {Severity::Warning, "slow disk", "warning: slow disk\n"},
      {Severity::Error, "first\nsecond", "error: first\\x0Asecond\n"},
      {Severity::Error, "ends in line feeds\n\n", "error: ends in line feeds\n"},
      {Severity::Error, "tab\there, \x1b[31mred\x7f", "error: tab\\x09here, \\x1B[31mred\\x7F\n"},
      {Severity::Warning, "台北市 stays", "warning: 台北市 stays\n"},
      {Severity::Error, "", "error: \n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(problemLine(c.severity, c.message), c.line) << c.message;
}

// A handler's exception reaches stderr as one error line; the client gets a 500.
TEST(ProblemLog, TheServerReportsAFailedRequest) {
  ServerOptions options;
  options.port = 0;
  options.threads = 1;
  // The error line is expected even with this off.
  options.log = false;
  options.handleSignals = false;
  HttpServer server(options, [] {
    return [](const Request&) -> Response { throw std::runtime_error("boom\nat line two"); };
  });
  const unsigned short port = server.start();
  testing::internal::CaptureStderr();
  const Reply r = httpRequest(port, "GET", "/anything");
  server.stop();
  server.wait();
  // Read only after wait(), so a line written after the client got its answer is still captured.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(err, "error: boom\\x0Aat line two\n");
}

// A command that fails says so in one error line.
TEST(ProblemLog, ACommandThatFails) {
  TempDir dir;
  // A regular file stands where the database path needs a folder, so the database cannot be
  // opened.
  std::ofstream(dir.path() / "a-file") << "not a folder";
  const CommandRun run = runServerCommand(
      {"admin", "proposals", "--database", "sqlite:" + (dir.path() / "a-file/qinghe.db").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << run.err;
  // The first line feed must be the last character, which makes it exactly one line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

}  // namespace
}  // namespace qinghe::server::test
