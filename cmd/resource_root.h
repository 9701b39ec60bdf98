#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qinghe::cmd {

// Where a run of qinghe may find the files it reads at run time (images/ and the app icon).
struct ResourcePlaces {
  // From --resources or QINGHE_RESOURCES; wins when given.
  std::optional<std::string> override{};
  // This program's file; empty when unknown.
  std::filesystem::path executable{};
  // The installed resources relative to the program's folder, as "../share/qinghe".
  std::string installed{};
  // The source tree the build came from.
  std::string sourceTree{};
};

// The resource folder: the override when given; else the installed folder next to the program
// when it holds images/; else the source tree (a run from the build tree).
std::string resourceRoot(const ResourcePlaces& places);

// This program's file as the kernel names it (/proc/self/exe); empty when it cannot be read.
std::filesystem::path currentExecutable();

// The places for this program: its own file, the build's install layout and source tree.
ResourcePlaces resourcePlaces(std::optional<std::string> override);

}  // namespace qinghe::cmd
