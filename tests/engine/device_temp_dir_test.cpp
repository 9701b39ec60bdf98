/*
 * Checks a folder for temporary files on the real file system. A per-run folder is deleted
 * together with its TempDirectory object, while a per-user folder outlives it, so a later object
 * finds the same files. Names are resolved inside the folder, and one that climbs out is treated
 * as absent.
 */
#include "engine/device/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(TempDirectory, PerRunFolderHoldsFilesAndGoesAway) {
  std::string path;
  {
    TempDirectory temp = TempDirectory::forRun("qinghe-test");
    path = temp.path();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(temp.exists("v123"));
    std::ofstream(temp.pathOf("v123")) << "picture";
    fs::create_directory(temp.pathOf("folder"));
    EXPECT_TRUE(temp.exists("v123"));
    // exists answers for files, so a subfolder of that name does not count.
    EXPECT_FALSE(temp.exists("folder"));
    EXPECT_EQ(temp.read("v123"), "picture");
    // The content has 7 bytes, over the limit of 3, and the result is nothing rather than a
    // shortened text.
    EXPECT_EQ(temp.read("v123", 3), std::nullopt);
    EXPECT_EQ(temp.read("missing"), std::nullopt);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempDirectory, NamesThatLeaveTheFolderAreAbsent) {
  TempDirectory temp = TempDirectory::forRun("qinghe-test");
  const fs::path outside = fs::path(temp.path()).parent_path() / "qinghe-outside-file";
  std::ofstream(outside) << "secret";
  const std::string name = "../" + outside.filename().string();
  EXPECT_FALSE(temp.exists(name));
  EXPECT_EQ(temp.read(name), std::nullopt);
  EXPECT_EQ(temp.pathOf(name), "");
  for (const char* bad : {"", ".", ".."})
    EXPECT_FALSE(temp.exists(bad));
  fs::remove(outside);
}

TEST(TempDirectory, PerUserFolderStaysBetweenRuns) {
  // A per-run folder serves as the cache root, so the lasting per-user folder still disappears
  // when the test ends.
  TempDirectory home = TempDirectory::forRun("qinghe-home");
  ::setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
  {
    TempDirectory user = TempDirectory::forUser("qinghe");
    EXPECT_EQ(user.path(), home.path() + "/qinghe/tmp");
    std::ofstream(user.pathOf("vkeep")) << "x";
  }
  EXPECT_TRUE(TempDirectory::forUser("qinghe").exists("vkeep"));
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace engine
