/*
 * Finds the stored spelling of a county or town by scanning the area list for the first name that
 * is equal or folds to the same text.
 */
#include "server/stores/areas.h"

#include "server/text/text_fold.h"

namespace qinghe::server {

std::optional<std::string> knownCounty(const std::vector<Area>& areas, const std::string& name) {
  if (name.empty()) return std::nullopt;
  const std::string folded = foldForSearch(name);
  for (const auto& a : areas) {
    if (a.county == name || foldForSearch(a.county) == folded) return a.county;
  }
  return std::nullopt;
}

std::optional<std::string> knownTown(const std::vector<Area>& areas, const std::string& county,
                                     const std::string& town) {
  const std::string folded = foldForSearch(town);
  for (const auto& a : areas) {
    // Compared exactly, so `county` must already be in the stored spelling, as knownCounty returns
    // it.
    if (a.county != county) continue;
    for (const auto& t : a.towns) {
      if (t == town || foldForSearch(t) == folded) return t;
    }
  }
  return std::nullopt;
}

}  // namespace qinghe::server
