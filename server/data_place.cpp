#include "server/data_place.h"

#include <cstdlib>
#include <stdexcept>

#include "server/demo/demo_data.h"
#include "server/demo_seed.h"

namespace qinghe::server {
namespace {

namespace fs = std::filesystem;

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

}  // namespace

StorePlace resolvePlace(const std::map<std::string, std::string>& values) {
  StorePlace place;
  auto it = values.find("data");
  place.dataDir = it != values.end() ? it->second : envOr("QINGHE_DATA", "data");
  it = values.find("database");
  place.databaseUrl =
      it != values.end()
          ? it->second
          : envOr("QINGHE_DATABASE", "sqlite:" + (fs::path(place.dataDir) / "qinghe.db").string());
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
  if (dbPath.has_parent_path()) fs::create_directories(dbPath.parent_path(), ec);
}

// Loads the demo data when the database holds no store; returns false when it already held some.
bool seedDemo(Storage& storage, const StorePlace& place) {
  if (storage.storeCount() > 0) return false;
  auto demo = demo::makeDemoData();
  storage.seed(seedFromDemo(demo));
  demo::writeDemoImages(fs::path(place.dataDir) / "images", demo);
  if (!storage.setting("android_version")) storage.setSetting("android_version", "1");
  return true;
}

}  // namespace qinghe::server
