/*
 * Works out where the server keeps its data, makes the directories and fills a database without
 * stores with demo records. resolvePlace comes first, as prepareDataDir relies on the URL form it
 * has checked. seedDemo then works on a storage that the caller passes in.
 */
#include "server/data_place.h"

#include <stdexcept>

#include "server/demo/demo_data.h"
#include "server/demo_seed.h"

namespace qinghe::server {
namespace fs = std::filesystem;

StorePlace resolvePlace(const std::string& dataDir, const std::string& databaseUrl) {
  StorePlace place;
  place.dataDir = dataDir.empty() ? "data" : dataDir;
  place.databaseUrl = databaseUrl.empty()
                          ? "sqlite:" + (fs::path(place.dataDir) / "qinghe.db").string()
                          : databaseUrl;
  // 7 is the length of "sqlite:", so a URL with no path after it is refused as well.
  if (place.databaseUrl.rfind("sqlite:", 0) != 0 || place.databaseUrl.size() <= 7) {
    throw std::invalid_argument("--database must be sqlite:PATH, not \"" + place.databaseUrl +
                                "\"");
  }
  return place;
}

void prepareDataDir(const StorePlace& place) {
  std::error_code ec;
  fs::create_directories(fs::path(place.dataDir) / "images", ec);
  if (ec) throw std::runtime_error("cannot create " + place.dataDir + ": " + ec.message());
  const fs::path dbPath = place.databaseUrl.substr(7);
  // A bare file name, as in sqlite:x.db, has no parent directory to create.
  if (dbPath.has_parent_path()) fs::create_directories(dbPath.parent_path(), ec);
}

// Loads the demo data when the database holds no store; returns false when it already held some.
bool seedDemo(Storage& storage, const StorePlace& place) {
  if (storage.storeCount() > 0) return false;
  auto demo = demo::makeDemoData();
  storage.seed(seedFromDemo(demo));
  demo::writeDemoImages(fs::path(place.dataDir) / "images", demo);
  // A version that is already set is kept.
  if (!storage.setting("android_version")) storage.setSetting("android_version", "1");
  return true;
}

}  // namespace qinghe::server
