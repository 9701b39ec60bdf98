#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/storage_records.h"

namespace qinghe::server {

// What the app's API reads and what its devices write.
class TransferStorage;

class AppStorage {
 public:
  virtual ~AppStorage() = default;

  // Devices.
  virtual void touchDevice(const std::string& device, std::int64_t now) = 0;

  // Store lists and pages. The rows of findStores carry what the lists show: no opening
  // hours, rest days, url, directions, cards or review note.
  virtual Page<StoreRow> findStores(const StoreQuery& query) = 0;
  virtual std::optional<StoreDetail> storeDetail(const std::string& key,
                                                 const std::string& device) = 0;
  virtual Page<StoreRow> favourites(const std::string& device,
                                    const std::optional<TimeKeyset>& after, int limit) = 0;
  virtual Page<StoreRow> proposals(const std::optional<TimeKeyset>& after, int limit) = 0;

  // Per-device writes; Failure::Kind::UnknownStore unless the store is listed or proposed.
  virtual Result<Done> addFavourite(const std::string& device, const std::string& key,
                                    std::int64_t now) = 0;
  virtual Result<Done> removeFavourite(const std::string& device, const std::string& key) = 0;
  virtual Result<Done> rate(const std::string& device, const std::string& key, int stars,
                            std::int64_t now) = 0;
  // Duplicate: the device reported this kind for this store less than `window` seconds ago.
  virtual Result<Done> report(const std::string& device, const std::string& key, int kind,
                              const std::string& remark, std::int64_t now, std::int64_t window) = 0;
  // Stores the proposal with a fresh key, which it returns.
  virtual std::string propose(Store store) = 0;

  // Reference data.
  virtual Counts counts(const std::string& device) = 0;
  virtual std::vector<std::string> restaurantTypes() = 0;
  virtual std::vector<Area> areas() = 0;
  virtual bool isCounty(const std::string& name) = 0;
  virtual Page<Activity> activities(const std::optional<ActivityKeyset>& after, int limit) = 0;
  virtual Page<Video> videos(const VideoQuery& query) = 0;
  virtual bool isCategory(const std::string& name) = 0;
  // A setting's text; nullopt when it was never set.
  virtual std::optional<std::string> setting(const std::string& name) = 0;

  // The devices' transfer codes, on this connection.
  virtual TransferStorage& transfers() = 0;
};

}  // namespace qinghe::server
