/*
 * Answers on a desktop what a phone would report, with a device id hashed from machine and user.
 */
#include "engine/device/device_info.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace engine {

std::string_view platformName(Platform platform) {
  return platform == Platform::IOS ? "iOS" : "Android";
}

std::string desktopDeviceId() {
  std::string seed;
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    if (in && std::getline(in, seed) && !seed.empty()) break;
  }
  if (seed.empty()) {
    // The zeroed buffer and the one byte held back keep the name terminated even when it is cut
    // short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    seed = host;
  }
  // The whole text feeds the hash, so changing its format changes the ids. Machine id "abc" and
  // user 1000 give a seed starting "abc:1000:".
  seed += ":" + std::to_string(::getuid()) + ":qinghe";
  // FNV-1a, 64 bits.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : seed) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

DeviceInfo desktopDeviceInfo(std::string appVersion) {
  return DeviceInfo{desktopDeviceId(), Platform::Android, Hardware::Device, "1",
                    std::move(appVersion)};
}

}  // namespace engine
