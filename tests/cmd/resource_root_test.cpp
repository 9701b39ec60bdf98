#include "cmd/resource_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qinghe/settings.h"

namespace qinghe::cmd {
namespace {

namespace fs = std::filesystem;

// An installed prefix (bin/qinghe, share/qinghe/images/), a build tree without one
// (build/cmd/qinghe), a prefix whose share/qinghe lacks images/, and a source tree.
struct Layout {
  // One folder per test: ctest runs the cases side by side.
  fs::path root = fs::path(::testing::TempDir()) /
                  ("qinghe-resources-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  Layout() {
    fs::remove_all(root);
    for (const char* dir : {"prefix/bin", "prefix/share/qinghe/images", "build/cmd", "bare/bin",
                            "bare/share/qinghe", "src/images"})
      fs::create_directories(root / dir);
    for (const char* exe : {"prefix/bin/qinghe", "build/cmd/qinghe", "bare/bin/qinghe"})
      std::ofstream(root / exe) << "";
  }
};

struct Case {
  const char* name;
  std::optional<std::string> override;
  const char* executable;  // under the layout; "" for unknown
  const char* expected;    // under the layout, or an absolute path
};

class ResourceRoot : public ::testing::TestWithParam<Case> {};

TEST_P(ResourceRoot, PicksTheFolder) {
  const Layout layout;
  const Case& c = GetParam();
  ResourcePlaces places;
  places.override = c.override;
  if (*c.executable) places.executable = layout.root / c.executable;
  places.installed = "../share/qinghe";
  places.sourceTree = (layout.root / "src").string();
  const fs::path expected =
      fs::path(c.expected).is_absolute() ? fs::path(c.expected) : layout.root / c.expected;
  EXPECT_EQ(resourceRoot(places), expected.string());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResourceRoot,
    ::testing::Values(
        Case{"OverrideWinsOverAnInstall", "/opt/pictures", "prefix/bin/qinghe", "/opt/pictures"},
        Case{"InstalledLayout", std::nullopt, "prefix/bin/qinghe", "prefix/share/qinghe"},
        Case{"BuildTree", std::nullopt, "build/cmd/qinghe", "src"},
        Case{"InstallWithoutImages", std::nullopt, "bare/bin/qinghe", "src"},
        Case{"UnknownExecutable", std::nullopt, "", "src"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ResourcePlaces, ComeFromThisProgramAndTheBuild) {
  const ResourcePlaces places = resourcePlaces(std::nullopt);
  EXPECT_EQ(places.executable.filename(), "cmd_tests");
  EXPECT_EQ(places.installed, "../share/qinghe");
  EXPECT_EQ(places.sourceTree, settings::kSourceDir);
  // The test runs from the build tree, so the pictures come from the source tree.
  EXPECT_EQ(resourceRoot(places), QINGHE_SOURCE_DIR);
}

}  // namespace
}  // namespace qinghe::cmd
