#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qinghe::server {

// A county and its towns, in the stored spelling.
struct Area {
  std::string county;
  std::vector<std::string> towns;
};

// The stored spelling of a county named in any variant spelling (臺北市 names 台北市); nullopt
// for an empty name or one that is no county of `areas`.
std::optional<std::string> knownCounty(const std::vector<Area>& areas, const std::string& name);

// The stored spelling of a town of `county` named in any variant spelling; nullopt when the
// county has no such town.
std::optional<std::string> knownTown(const std::vector<Area>& areas, const std::string& county,
                                     const std::string& town);

}  // namespace qinghe::server
