#include "server/cli/data_place.h"

#include <stdexcept>

#include "server/demo/demo_data.h"
#include "server/demo/demo_seed.h"
#include "server/storage/pg/pg_storage.h"

namespace qinghe::server {
namespace fs = std::filesystem;

namespace {

// True when the database holds an activity of the demo data.
bool holdsDemoActivities(AppStorage& storage, const demo::DemoData& demo) {
  for (const auto& stored : storage.activities(std::nullopt, 1000).rows) {
    for (const auto& a : demo.activities) {
      if (stored.image == a.image) return true;
    }
  }
  return false;
}

}  // namespace

bool isDatabaseUrl(const std::string& url) {
  return (url.rfind("sqlite:", 0) == 0 && url.size() > 7) || isPostgresUrl(url);
}

StorePlace resolvePlace(const std::string& dataDir, const std::string& databaseUrl) {
  StorePlace place;
  place.dataDir = dataDir.empty() ? "data" : dataDir;
  place.databaseUrl = databaseUrl.empty()
                          ? "sqlite:" + (fs::path(place.dataDir) / "qinghe.db").string()
                          : databaseUrl;
  if (!isDatabaseUrl(place.databaseUrl)) {
    throw std::invalid_argument(
        "--database must be sqlite:PATH or postgresql://USER@HOST:PORT/DB, not \"" +
        place.databaseUrl + "\"");
  }
  return place;
}

void prepareDataDir(const StorePlace& place) {
  std::error_code ec;
  fs::create_directories(fs::path(place.dataDir) / "images", ec);
  if (ec) throw std::runtime_error("cannot create " + place.dataDir + ": " + ec.message());
  if (isPostgresUrl(place.databaseUrl)) return;
  const fs::path dbPath = place.databaseUrl.substr(7);
  if (dbPath.has_parent_path()) fs::create_directories(dbPath.parent_path(), ec);
}

bool seedDemo(Storage& storage, const StorePlace& place) {
  const auto demo = demo::makeDemoData();
  const fs::path images = fs::path(place.dataDir) / "images";
  if (storage.maintenance().storeCount() > 0) {
    // A first start cut short may have stored the data of an older version before its pictures.
    if (holdsDemoActivities(storage.app(), demo)) {
      demo::writeDemoImages(images, demo, demo::ExistingImages::Keep);
    }
    return false;
  }
  // The pictures first: the data, stored in one transaction, is what marks the seeding done, so a
  // start cut short before it starts again from the beginning.
  demo::writeDemoImages(images, demo);
  SeedData seed = seedFromDemo(demo);
  seed.defaultSettings.emplace_back(kAndroidVersionSetting, "1");
  storage.maintenance().seed(seed);
  return true;
}

}  // namespace qinghe::server
