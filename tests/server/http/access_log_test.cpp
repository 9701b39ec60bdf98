/*
 * Tests three helpers around the access log: the log file itself, the daily device tags and the
 * SIGHUP listener. Each is used directly, without a running server. The log tests call flush()
 * before they look at the file or the failure count.
 */
#include "server/http/access_log.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "server/http/device_tags.h"
#include "server/http/hangup_signal.h"
#include "support/test_server.h"

namespace qinghe::server::test {
namespace {

namespace fs = std::filesystem;

// After logrotate has moved the file, a reopen writes the next lines to a new file of the name.
TEST(AccessLog, ReopenFollowsTheName) {
  TempDir dir;
  const fs::path path = dir.path() / "access.log";
  AccessLog log(path.string());
  log.write("one\n");
  log.write("two\n");
  log.flush();
  fs::rename(path, dir.path() / "access.log.1");
  // A rename does not affect an open file, so this line still goes to access.log.1 until reopen()
  // is called.
  log.write("three\n");
  log.flush();
  log.reopen();
  log.write("four\n");
  log.flush();
  EXPECT_EQ(fileText(dir.path() / "access.log.1"), "one\ntwo\nthree\n");
  EXPECT_EQ(fileText(path), "four\n");
  EXPECT_EQ(log.failures(), 0u);
}

// Writes that fail are counted, never thrown; a reopen that fails keeps the old file.
TEST(AccessLog, FailuresAreCounted) {
  {
    // /dev/full can be opened, but each write to it fails with "no space left".
    AccessLog full("/dev/full");
    for (int i = 0; i < 3; ++i)
      full.write("line\n");
    full.flush();
    EXPECT_EQ(full.failures(), 3u);
  }
  TempDir dir;
  const fs::path folder = dir.path() / "logs";
  fs::create_directories(folder);
  AccessLog log((folder / "access.log").string());
  // With the folder moved, the old path can no longer be opened, while the open file stays
  // writable. The failed reopen is the one failure counted.
  fs::rename(folder, dir.path() / "moved");
  log.reopen();
  log.write("kept\n");
  log.flush();
  EXPECT_EQ(log.failures(), 1u);
  EXPECT_EQ(fileText(dir.path() / "moved" / "access.log"), "kept\n");
  // Only the first open throws, as there is no older file to keep.
  EXPECT_THROW(AccessLog((dir.path() / "no" / "such" / "folder.log").string()), std::runtime_error);
}

TEST(DeviceTags, StableWithinADayOnly) {
  DeviceTags tags("secret-0123456789abcdef0123456789abcdef");
  DeviceTags others("secret-ffffffffffffffffffffffffffffffff");
  const std::int64_t morning = 1767312000;  // 2026-01-02 00:00:00 UTC
  const std::string tag = tags.tag("device-1", morning);
  EXPECT_EQ(tag.size(), 16u);
  EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
  // The day runs from second 0 to 86399, so 86400 later is the next day and one second earlier the
  // day before.
  EXPECT_EQ(tags.tag("device-1", morning + 86399), tag);
  EXPECT_NE(tags.tag("device-1", morning + 86400), tag);
  EXPECT_NE(tags.tag("device-1", morning - 1), tag);
  EXPECT_NE(tags.tag("device-2", morning), tag);
  EXPECT_NE(others.tag("device-1", morning), tag);
  // Back to the first day after another: the same tag again.
  EXPECT_EQ(tags.tag("device-1", morning + 10), tag);
}

TEST(HangupSignal, CallsOnEachHangup) {
  std::mutex mutex;
  std::condition_variable cv;
  int calls = 0;
  // Declared after the mutex, the condition variable and the counter, so it is destroyed before
  // the things its callback uses.
  HangupSignal hangup([&] {
    std::lock_guard lock(mutex);
    ++calls;
    cv.notify_all();
  });
  // The second signal is raised only after the first call was seen, because pending signals of one
  // kind merge into one.
  for (int want = 1; want <= 2; ++want) {
    ASSERT_EQ(::raise(SIGHUP), 0);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return calls == want; }));
  }
}

}  // namespace
}  // namespace qinghe::server::test
