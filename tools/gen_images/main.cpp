// qinghe-gen-images: draws the app's image assets listed in image_list.txt.
//
//   qinghe-gen-images [--root DIR] [--list FILE] [--check]
//
// Writes every listed file under DIR (default: the current directory). With --check it
// writes nothing and exits 1 when any file on disk differs from what it would draw.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/gen_images/draw.h"
#include "tools/gen_images/encode.h"
#include "tools/gen_images/image_list.h"
#include "tools/gen_images/image_probe.h"

namespace fs = std::filesystem;
using namespace qinghe::gen_images;

namespace {

enum class Mode { Write, Check };

struct Options {
  fs::path root = ".";
  fs::path list;
  Mode mode = Mode::Write;
};

void print_usage() {
  std::fprintf(stderr, "usage: qinghe-gen-images [--root DIR] [--list FILE] [--check]\n");
}

// Returns false for an unknown argument, and also for --root or --list as the last word, since no
// value follows. A repeated option overwrites the earlier value.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--check") {
      options.mode = Mode::Check;
    } else if ((arg == "--root" || arg == "--list") && i + 1 < argc) {
      (arg == "--root" ? options.root : options.list) = argv[++i];
    } else {
      return false;
    }
  }
  // Filled in after the loop because the default depends on the final root, wherever --root stands
  // among the arguments.
  if (options.list.empty()) options.list = options.root / "tools/gen_images/image_list.txt";
  return true;
}

// Writes to a temporary name beside the target and then renames it, so a write that is seen to
// fail leaves the old file as it was. Missing parent folders are created first.
bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return false;
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  fs::rename(temporary, path, error);
  return !error;
}

}  // namespace

// Exit codes: 0 when all went well, 1 when --check found differences, 2 for bad arguments, a bad
// list or any image that could not be drawn, encoded or written.
int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    print_usage();
    return 2;
  }
  const ImageList list = load_image_list(options.list.string());
  for (const std::string& error : list.errors) {
    std::fprintf(stderr, "%s: %s\n", options.list.c_str(), error.c_str());
  }
  // One bad line stops the run before anything is drawn, after all list errors have been printed.
  if (!list.errors.empty()) return 2;

  int failures = 0;
  int differences = 0;
  for (const ImageSpec& spec : list.images) {
    const Drawing drawing = draw_image(spec);
    if (!drawing.surface) {
      std::fprintf(stderr, "error: %s\n", drawing.error.c_str());
      ++failures;
      // Goes on with the next image, so one run reports every failure.
      continue;
    }
    const auto bytes = spec.format == Format::Png ? encode_png(drawing.surface.get())
                                                  : encode_jpeg(drawing.surface.get());
    if (!bytes) {
      std::fprintf(stderr, "error: %s: cannot encode\n", spec.path.c_str());
      ++failures;
      continue;
    }
    const fs::path target = options.root / spec.path;
    if (options.mode == Mode::Check) {
      const auto existing = read_file_bytes(target.string());
      // Compares encoded bytes, not pixels: a missing or unreadable file counts as different, and
      // so does the same picture compressed another way.
      if (!existing || *existing != *bytes) {
        std::printf("differs: %s\n", spec.path.c_str());
        ++differences;
      }
    } else if (!write_file(target, *bytes)) {
      std::fprintf(stderr, "error: cannot write %s\n", target.c_str());
      ++failures;
    }
  }
  // Failures outrank differences, because the check is incomplete when some image gave no bytes.
  // Past this point each listed image was handled, so the list size is the right count to print.
  if (failures > 0) return 2;
  if (options.mode == Mode::Check) {
    if (differences > 0) {
      std::printf("%d of %zu images differ; run `make images`\n", differences, list.images.size());
      return 1;
    }
    std::printf("all %zu images match\n", list.images.size());
  } else {
    std::printf("wrote %zu images under %s\n", list.images.size(), options.root.c_str());
  }
  return 0;
}
