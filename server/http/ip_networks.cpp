/*
 * Turns textual IP addresses and networks into one 16-byte form and tests addresses against
 * prefixes. Parsing and matching go through the same conversion, which maps IPv4 into IPv6, so
 * that a single bit-by-bit comparison serves both families. Malformed text yields an empty result
 * or a non-match instead of an exception.
 */
#include "server/http/ip_networks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace qinghe::server {
namespace {

// The address as 16 bytes, IPv4 mapped into IPv6; `v4` tells which form it was written in.
std::optional<std::array<unsigned char, 16>> addressBytes(std::string_view text, bool& v4) {
  const std::string s(text);
  std::array<unsigned char, 16> out{};
  unsigned char four[4];
  if (inet_pton(AF_INET, s.c_str(), four) == 1) {
    // Gives ::ffff:A.B.C.D: ten zero bytes, two of 0xff, then the four address bytes.
    out[10] = out[11] = 0xff;
    std::copy(four, four + 4, out.begin() + 12);
    v4 = true;
    return out;
  }
  if (inet_pton(AF_INET6, s.c_str(), out.data()) == 1) {
    v4 = false;
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<IpNetwork> parseIpNetwork(std::string_view text) {
  const auto slash = text.find('/');
  bool v4 = false;
  const auto bytes = addressBytes(text.substr(0, slash), v4);
  if (!bytes) return std::nullopt;
  const int bits = v4 ? 32 : 128;
  int prefix = bits;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    if (digits.empty() || digits.size() > 3) return std::nullopt;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
    // `end` must reach the last character, so that "8x" is refused; so is an IPv4 prefix above 32.
    if (ec != std::errc() || end != digits.data() + digits.size() || prefix < 0 || prefix > bits)
      return std::nullopt;
  }
  // The prefix is counted over the mapped form: an IPv4 /8 becomes 8 + 96 = 104, an IPv6 one stays
  // as given.
  IpNetwork network{*bytes, prefix + (128 - bits)};
  // The bits past the prefix are cleared, so that 10.1.2.3/8 is 10.0.0.0/8.
  for (int bit = network.prefix; bit < 128; ++bit)
    network.address[static_cast<std::size_t>(bit / 8)] &=
        static_cast<unsigned char>(~(0x80u >> (bit % 8)));
  return network;
}

bool inNetwork(const IpNetwork& network, std::string_view address) {
  bool v4 = false;
  const auto bytes = addressBytes(address, v4);
  if (!bytes) return false;
  for (int bit = 0; bit < network.prefix; ++bit) {
    const auto i = static_cast<std::size_t>(bit / 8);
    // Bit 0 is the highest bit of byte 0; bit 105 is mask 0x40 of byte 13.
    const unsigned mask = 0x80u >> (bit % 8);
    if (((*bytes)[i] & mask) != (network.address[i] & mask)) return false;
  }
  return true;
}

const std::vector<IpNetwork>& loopbackNetworks() {
  // Built on the first call and shared afterwards; the bare ::1 gets prefix 128.
  static const std::vector<IpNetwork> loopback{*parseIpNetwork("127.0.0.0/8"),
                                               *parseIpNetwork("::1")};
  return loopback;
}

bool inAnyNetwork(const std::vector<IpNetwork>& networks, std::string_view address) {
  for (const auto& n : networks) {
    if (inNetwork(n, address)) return true;
  }
  return false;
}

}  // namespace qinghe::server
