/*
 * Runs server commands with given arguments and checks their exit status, what they print on
 * standard output and standard error, and the files and settings they leave behind. Usage errors
 * and help texts are checked from tables of cases, each run on its own. The environment and
 * seeding tests instead run several commands in a row on one temporary folder, so each step
 * depends on what the one before it stored, and their order matters. Stored results are read back
 * by opening the same SQLite file through openDatabase, not from the command's output.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "server/demo/demo_data.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace fs = std::filesystem;

CommandRun run(const std::vector<std::string>& args) {
  return runServerCommand(args);
}

// Covers both ends of the exit status contract: asking for help or the version gives 0, at every
// command level, while a malformed command line gives 2. Several values sit just past a limit,
// such as 1025 blocking threads or a reason of 1001 characters. A reason made only of invisible
// characters counts as missing, and one holding a terminal escape is refused too.
TEST(CommandLine, BadOptionsAndValuesExitWith2) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{"--help"}, 0},
               {{"-h"}, 0},
               {{"help"}, 0},
               {{"--version"}, 0},
               {{"serve", "--help"}, 0},
               {{"seed-demo", "--help"}, 0},
               {{"admin", "--help"}, 0},
               {{"admin", "approve", "--help"}, 0},
               {{"serve", "--bogus"}, 2},
               {{"serve", "--port", "70000"}, 2},
               {{"serve", "--port", "12x"}, 2},
               {{"serve", "--threads", "0"}, 2},
               {{"serve", "--blocking-threads", "-1"}, 2},
               {{"serve", "--blocking-threads", "1025"}, 2},
               {{"serve", "--header-timeout", "0"}, 2},
               {{"serve", "--body-timeout", "0"}, 2},
               {{"serve", "--min-body-rate", "-1"}, 2},
               {{"serve", "--body-memory", "0"}, 2},
               {{"serve", "--max-connections-per-client", "0"}, 2},
               {{"serve", "--writes-per-minute", "-1"}, 2},
               {{"serve", "--port"}, 2},
               {{"serve", "unexpected"}, 2},
               {{"serve", "--database", "mysql:x"}, 2},
               {{"frobnicate"}, 2},
               {{"admin", "dance"}, 2},
               {{"admin"}, 2},
               {{"admin", "approve"}, 2},
               {{"admin", "reject", "k1"}, 2},
               {{"admin", "reject", "k1", "--reason", ""}, 2},
               {{"admin", "reject", "k1", "--reason", "\u200b\u3164"}, 2},
               {{"admin", "reject", "k1", "--reason", "重複\x1b[2J"}, 2},
               {{"admin", "approve", "k1", "--reason", std::string(1001, 'x')}, 2},
               {{"admin", "set-version", "x7"}, 2},
               {{"admin", "proposals", "extra"}, 2}};
  for (const auto& c : cases) {
    auto r = run(c.args);
    // The last argument labels a failing case, so every case needs at least one argument.
    EXPECT_EQ(r.status, c.status) << c.args.back() << r.err;
    if (c.status == 2) {
      // A refused command explains itself on standard error only, so a script reading its standard
      // output gets nothing it could take for a result.
      EXPECT_FALSE(r.err.empty());
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
  // A listen address that is not an IP address is a malformed value too, found before the data
  // folder is made.
  TempDir dir;
  // The data folder is named as a child not made beforehand, so its absence afterwards shows that
  // the command stopped before creating it.
  auto address = run({"serve", "--address", "localhost:80", "--data", (dir.path() / "d").string()});
  EXPECT_EQ(address.status, 2) << address.err;
  EXPECT_NE(address.err.find("--address"), std::string::npos) << address.err;
  EXPECT_FALSE(fs::exists(dir.path() / "d"));
}

TEST(CommandLine, UsageErrorsNameTheProblemAndTheCommand) {
  struct Case {
    std::vector<std::string> args;
    // The start of the expected error text, not the whole of it.
    const char* message;
  } cases[] = {
      {{"serve", "--bogus"},
       "qinghe-server serve: The following argument was not expected: --bogus"},
      // Options without a command are the server's.
      {{"--port", "12x"}, "qinghe-server serve: --port: must be a whole number from 0 to 65535"},
      {{"frobnicate"}, "qinghe-server: unknown command \"frobnicate\""},
      {{"admin", "dance"}, "qinghe-server admin: unknown command \"dance\""},
      {{"admin", "reject", "k1"}, "qinghe-server admin reject: --reason is required"},
      {{"seed-demo", "--database", "mysql:x"},
       "qinghe-server seed-demo: --database must be sqlite:PATH or postgresql://USER@HOST:PORT/DB, "
       "not \"mysql:x\""},
      {{"admin", "copy", "--from", "sqlite:a.db", "--to", "mysql://x"},
       "qinghe-server admin copy: --to must be sqlite:PATH or postgresql://USER@HOST:PORT/DB, not "
       "\"mysql://x\""},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 matches only at the very start, so the program and command name must
    // come first, with nothing printed before them.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    // Each usage error must also point to the help, whatever the problem was.
    EXPECT_NE(r.err.find("--help)"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::vector<const char*> mentions;
  } cases[] = {
      {{"--help"}, {"serve", "seed-demo", "admin", "--version"}},
      {{"serve", "--help"},
       {"--address", "--read-timeout", "--header-timeout", "--body-timeout", "--min-body-rate",
        "--body-memory", "--max-connections-per-client", "--writes-per-minute", "--quiet",
        "QINGHE_DATA", "QINGHE_DATABASE"}},
      {{"admin", "--help"}, {"proposals", "set-version", "CSV columns"}},
      {{"admin", "reject", "--help"}, {"KEY", "--reason"}},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    for (const char* m : c.mentions)
      EXPECT_NE(r.out.find(m), std::string::npos) << c.args.front() << " lacks " << m;
  }
  auto version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // An exact comparison, newline included. The version macro has to be a string literal, because
  // it is joined to its neighbours at compile time.
  EXPECT_EQ(version.out, "qinghe-server " QINGHE_PROJECT_VERSION "\n");
}

// Sets environment variables for one test and removes them afterwards.
class Environment : public ::testing::Test {
 protected:
  // GoogleTest destroys the fixture even when an ASSERT ends the test early, so the variables
  // cannot leak into later tests of the same process.
  ~Environment() override {
    ::unsetenv("QINGHE_DATA");
    ::unsetenv("QINGHE_DATABASE");
  }
  // The final 1 lets a later call overwrite an earlier value, which the test below relies on when
  // it sets QINGHE_DATABASE repeatedly.
  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  TempDir dir;
};

// Each step writes a different version number (3, 4, then 5), so a value read back can only come
// from the run that was meant to write that database.
TEST_F(Environment, StandsForDataAndDatabaseUnlessTheOptionIsGiven) {
  set("QINGHE_DATA", dir.path().string());
  ASSERT_EQ(run({"admin", "set-version", "3"}).status, 0);
  EXPECT_TRUE(fs::exists(dir.path() / "qinghe.db"));

  set("QINGHE_DATABASE", "sqlite:" + (dir.path() / "env.db").string());
  ASSERT_EQ(run({"admin", "set-version", "4"}).status, 0);
  EXPECT_EQ(openDatabase("sqlite:" + (dir.path() / "env.db").string())
                ->connect()
                ->app()
                .setting("android_version"),
            "4");

  // QINGHE_DATABASE still names env.db here, so finding 5 in given.db shows that the option wins
  // over the variable.
  const std::string given = "sqlite:" + (dir.path() / "given.db").string();
  ASSERT_EQ(run({"admin", "set-version", "5", "--database", given}).status, 0);
  EXPECT_EQ(openDatabase(given)->connect()->app().setting("android_version"), "5");

  set("QINGHE_DATABASE", "mysql:x");
  auto bad = run({"admin", "proposals"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("mysql:x"), std::string::npos) << bad.err;
  // An empty variable counts as unset.
  set("QINGHE_DATABASE", "");
  // QINGHE_DATA is still set, so the command has a data folder to fall back on.
  EXPECT_EQ(run({"admin", "proposals"}).status, 0);
}

TEST(CommandLine, SeedDemoLoadsOnceIntoAnEmptyDatabase) {
  TempDir dir;
  const std::vector<std::string> args = {"seed-demo", "--data", dir.path().string()};
  auto first = run(args);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("300 stores"), std::string::npos) << first.out;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "qinghe.db"));
  EXPECT_FALSE(std::filesystem::is_empty(dir.path() / "images"));
  // Repeating the command is not an error: it exits 0 and reports the stores already there.
  auto second = run(args);
  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.out.find("already holds 300"), std::string::npos) << second.out;
}

// The demo data sets the version answered by /v1/version only where none is set.
TEST(CommandLine, SeedDemoSetsTheVersionOnlyWhereNoneIsSet) {
  // The empty string stands for a database in which no version was set beforehand.
  for (const std::string set : {"", "42"}) {
    SCOPED_TRACE(set);
    TempDir dir;
    const std::string url = "sqlite:" + (dir.path() / "qinghe.db").string();
    if (!set.empty()) {
      // This leaves a database that has a setting but no stores, so seeding still has work to do:
      // "42" must survive it, whereas the empty case ends with "1".
      ASSERT_EQ(run({"admin", "set-version", set, "--data", dir.path().string()}).status, 0);
    }
    ASSERT_EQ(run({"seed-demo", "--data", dir.path().string()}).status, 0);
    EXPECT_EQ(openDatabase(url)->connect()->app().setting("android_version"),
              set.empty() ? "1" : set);
  }
}

// The pictures are written before the data that marks the seeding done, and a start finds and
// writes the pictures a cut-short start of an older version left out.
TEST(CommandLine, SeedDemoCompletesWhatAStartCutShortLeftUndone) {
  TempDir dir;
  const std::vector<std::string> args = {"seed-demo", "--data", dir.path().string()};
  const auto images = dir.path() / "images";
  const auto activities = demo::makeDemoData().activities;
  // Guards the call to back() below, which is undefined on an empty vector.
  ASSERT_FALSE(activities.empty());
  const auto blocked = images / activities.back().image;
  // A folder at the picture's path keeps a file from being written there, and the folder inside it
  // keeps it from being removed as an empty directory.
  std::filesystem::create_directories(blocked / "in-the-way");
  EXPECT_EQ(run(args).status, 1);  // the last picture cannot be written
  // No stores may be present after the failed run, otherwise the next one would take the seeding
  // for done.
  EXPECT_EQ(openDatabase("sqlite:" + (dir.path() / "qinghe.db").string())
                ->connect()
                ->maintenance()
                .storeCount(),
            0);
  std::filesystem::remove_all(blocked);
  ASSERT_EQ(run(args).status, 0);
  // Only the pictures go; the database keeps its 300 stores, so the next run must restore files
  // without loading the data again.
  std::filesystem::remove_all(images);  // the older version's cut-short start
  const auto again = run(args);
  EXPECT_NE(again.out.find("already holds 300"), std::string::npos) << again.out;
  for (const auto& a : activities) {
    // Pictures not marked as being on the server must stay absent, so the repair may not simply
    // create a file for every activity.
    if (a.pictureOnServer)
      EXPECT_GT(std::filesystem::file_size(images / a.image), 0u) << a.image;
    else
      EXPECT_FALSE(std::filesystem::exists(images / a.image)) << a.image;
  }
}

}  // namespace
}  // namespace qinghe::server::test
