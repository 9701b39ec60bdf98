// The committed images agree with the generator's list, and every image the app's sources
// name is one of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/gen_images/image_list.h"
#include "tools/gen_images/image_probe.h"

namespace qinghe::gen_images {
namespace {

namespace fs = std::filesystem;

// The build supplies QINGHE_SOURCE_DIR, so the tests find the images and sources from any working
// directory.
const fs::path kRoot = QINGHE_SOURCE_DIR;

// Reads the list afresh on each call and leaves its errors to the caller; TheListIsValid is the
// test that reports them.
ImageList repository_list() {
  return load_image_list((kRoot / "tools/gen_images/image_list.txt").string());
}

// Asset names in string literals of a source text: "images/x.png" as it stands, and a bare
// "x.png" (the side menu and other tables add the "images/" folder themselves). Literals with
// any other folder, such as "/mqdefault.jpg" of the thumbnail service, are not assets.
std::vector<std::string> asset_names_in(const std::string& source) {
  // The characters allowed between the quotes include no space or colon, so a sentence that
  // mentions an image does not match. The delimiter re is needed because the pattern itself holds
  // a bracket followed by a quote. Being static, the expression is compiled once.
  static const std::regex literal(R"re("([A-Za-z0-9_./-]+\.(?:png|jpg))")re");
  std::vector<std::string> names;
  for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
    const std::string name = (*it)[1];
    // rfind from position 0 tests for a prefix. "images/back.png" passes by it and "home_g.png" by
    // having no slash, while "/tmp/v123.jpg" fails both.
    if (name.rfind("images/", 0) == 0 || name.find('/') == std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

TEST(ImageAssets, FindsAssetNamesInLiterals) {
  const std::string source = R"src(
    const char* back = "images/back.png";
    std::array icons{"event_g.png", "home_g.png"};
    show("Icon-xxxhdpi.png"); url = base + id + "/mqdefault.jpg"; tmp = "/tmp/v123.jpg";
    text = "not an image: images/readme.txt";
  )src";
  EXPECT_EQ(asset_names_in(source), (std::vector<std::string>{"images/back.png", "event_g.png",
                                                              "home_g.png", "Icon-xxxhdpi.png"}));
}

TEST(ImageAssets, TheListIsValid) {
  const ImageList list = repository_list();
  for (const std::string& error : list.errors)
    ADD_FAILURE() << error;
  // The other tests loop over this list and would pass with nothing to check if it were empty,
  // hence a lower bound.
  EXPECT_GE(list.images.size(), 50u);
}

TEST(ImageAssets, EveryListedFileExistsWithItsFormatAndSize) {
  for (const ImageSpec& spec : repository_list().images) {
    const auto bytes = read_file_bytes((kRoot / spec.path).string());
    // A missing file is reported and skipped, so the rest are still checked and the empty result
    // is never read.
    if (!bytes) {
      ADD_FAILURE() << spec.path << " is missing; run `make images`";
      continue;
    }
    const auto info = probe_image(*bytes);
    if (!info) {
      ADD_FAILURE() << spec.path << " is neither PNG nor JPEG";
      continue;
    }
    // The probe takes the format from the bytes, so a JPEG saved under a .png name is caught here.
    EXPECT_EQ(info->format, spec.format) << spec.path << ": the content does not match the name";
    EXPECT_EQ(info->width, spec.width) << spec.path;
    EXPECT_EQ(info->height, spec.height) << spec.path;
  }
}

TEST(ImageAssets, ImagesHoldNoUnlistedFile) {
  std::set<std::string> listed;
  for (const ImageSpec& spec : repository_list().images)
    listed.insert(spec.path);
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "images")) {
    if (!entry.is_regular_file()) continue;
    // The list writes paths from the root with forward slashes, as in "images/back.png";
    // generic_string gives that form on each platform.
    const std::string path = fs::relative(entry.path(), kRoot).generic_string();
    EXPECT_TRUE(listed.count(path)) << path << " is not in tools/gen_images/image_list.txt";
  }
}

TEST(ImageAssets, EveryImageTheAppNamesIsListedAndPresent) {
  std::set<std::string> listed;
  for (const ImageSpec& spec : repository_list().images)
    listed.insert(spec.path);
  for (const char* folder : {"app", "services", "screens"}) {
    const fs::path dir = kRoot / folder;
    // A source folder that does not exist is passed over, as the directory iterator would throw on
    // it.
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      for (const std::string& name : asset_names_in(text.str())) {
        // A bare name is first tried as a file at the root, by the list and then on disk. Only if
        // neither knows it does "home_g.png" become "images/home_g.png".
        const bool bare = name.find('/') == std::string::npos;
        const std::string path =
            bare && !listed.count(name) && !fs::exists(kRoot / name) ? "images/" + name : name;
        const fs::path file = fs::relative(entry.path(), kRoot);
        // Two separate checks, since a listed image may be absent from disk and a present one may
        // be absent from the list.
        EXPECT_TRUE(listed.count(path)) << file << " names " << name << ", which is not listed";
        EXPECT_TRUE(fs::exists(kRoot / path)) << file << " names " << name << ", which is missing";
      }
    }
  }
}

}  // namespace
}  // namespace qinghe::gen_images
