#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace qinghe::server {

// An IPv4 or IPv6 network: an address and the length of its prefix in bits. IPv4 is held as
// its IPv4-mapped IPv6 address, so that either form of a client's address matches.
struct IpNetwork {
  std::array<unsigned char, 16> address{};
  int prefix = 0;  // of the 128 bits
};

// Reads "A.B.C.D/N", "A:B::C/N" or a bare address (the whole address). nullopt when malformed.
std::optional<IpNetwork> parseIpNetwork(std::string_view text);

// True when `address` (textual, IPv4 or IPv6) lies in `network`; false when it is malformed.
bool inNetwork(const IpNetwork& network, std::string_view address);

// 127.0.0.0/8 and ::1.
const std::vector<IpNetwork>& loopbackNetworks();

// True when `address` lies in one of `networks`.
bool inAnyNetwork(const std::vector<IpNetwork>& networks, std::string_view address);

}  // namespace qinghe::server
