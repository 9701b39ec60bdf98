// Writes the synthetic data set of `qinghe::bench::syntheticStores` into a new database.
// usage: qinghe-bench-db PATH COUNT
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/synthetic_stores.h"

// Returns 2 when the arguments are refused, 1 when opening or filling the database throws, and 0
// on success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qinghe-bench-db PATH COUNT\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  // Checked before the database is opened, so an existing file is left untouched.
  if (std::filesystem::exists(path)) {
    std::fprintf(stderr, "%s exists already\n", path.c_str());
    return 2;
  }
  try {
    auto db = qinghe::server::openDatabase("sqlite:" + path.string());
    auto storage = db->connect();
    storage->maintenance().seed(qinghe::bench::syntheticReferenceData());
    constexpr std::size_t kBatch = 50000;
    // Stores are generated and seeded in batches, so no call asks for more than kBatch. A count of
    // 120000 gives batches of 50000, 50000 and 20000.
    for (std::size_t first = 0; first < count; first += kBatch) {
      storage->maintenance().seed(
          qinghe::bench::syntheticStores(first, std::min(kBatch, count - first)));
    }
    std::printf("%zu stores in %s\n", count, path.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qinghe-bench-db: %s\n", e.what());
    return 1;
  }
  return 0;
}
