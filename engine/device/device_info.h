#pragma once

#include <string>
#include <string_view>

namespace engine {

enum class Platform { Android, IOS };
enum class Hardware { Device, Simulator };

// "Android" or "iOS".
std::string_view platformName(Platform platform);

// What the platform tells about the device and the app.
struct DeviceInfo {
  std::string deviceId{};
  Platform platform = Platform::Android;
  Hardware hardware = Hardware::Device;
  // The installed app's Android version code as text; empty on iOS.
  std::string androidVersionCode{};
  // The app's version as shown to users, as "1.0.0".
  std::string appVersion{};

  bool isSimulator() const { return hardware == Hardware::Simulator; }
};

// An identifier for this machine and user that stays the same between runs: a hash of the
// machine id and the user id, as 16 hexadecimal digits. Nothing of the machine id is shown.
std::string desktopDeviceId();

// The desktop's default answers: an Android device with desktopDeviceId(), version code "1".
DeviceInfo desktopDeviceInfo(std::string appVersion);

}  // namespace engine
