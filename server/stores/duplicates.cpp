/*
 * Compares one proposal with every listed store and keeps, in list order, those that match by name
 * nearby or by phone at any distance.
 */
#include "server/stores/duplicates.h"

#include <string>

#include "server/geo/geo.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

std::string digitsOf(const std::string& phone) {
  std::string out;
  for (char c : phone) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

}  // namespace

std::vector<LikelyDuplicate> likelyDuplicates(const Store& proposal,
                                              const std::vector<StoreRow>& listed) {
  std::vector<LikelyDuplicate> out;
  const std::string name = foldForSearch(proposal.name);
  const std::string phone = digitsOf(proposal.phone);
  for (const auto& row : listed) {
    const Store& s = row.store;
    // A store is not a duplicate of itself.
    if (s.key == proposal.key) continue;
    LikelyDuplicate d;
    d.metres = distanceMetres(proposal.lat, proposal.lon, s.lat, s.lon);
    d.sameName = d.metres <= 200 && foldForSearch(s.name) == name;
    // Without the minimum of six digits, two stores with no phone would match. Only digits count,
    // so 02-2345 equals (02)2345.
    d.samePhone = phone.size() >= 6 && digitsOf(s.phone) == phone;
    if (d.sameName || d.samePhone) {
      d.store = row;
      out.push_back(std::move(d));
    }
  }
  return out;
}

}  // namespace qinghe::server
