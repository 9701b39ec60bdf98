/*
 * Parses network texts and matches addresses against them, in IPv4 and IPv6, then checks the texts
 * that must be refused and the loopback set.
 */
#include "server/http/ip_networks.h"

#include <gtest/gtest.h>

namespace qinghe::server {
namespace {

TEST(IpNetworks, AddressesInNetworks) {
  const struct {
    const char* network;
    const char* address;
    bool in;
  } cases[] = {
      {"10.0.0.0/8", "10.200.3.4", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"10.1.2.3/8", "10.9.9.9", true},  // the bits past the prefix do not count
      {"192.168.1.0/24", "192.168.1.255", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"192.168.1.7", "192.168.1.7", true},  // a bare address is the whole address
      {"192.168.1.7", "192.168.1.8", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"0.0.0.0/0", "2001:db8::1", false},      // an IPv4 network holds no IPv6 address
      {"10.0.0.0/8", "::ffff:10.1.1.1", true},  // the IPv4-mapped form of an IPv4 address
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"fd00::/8", "fdab::1", true},
      {"10.0.0.0/8", "not an address", false},
      {"10.0.0.0/8", "", false},
  };
  for (const auto& c : cases) {
    const auto network = parseIpNetwork(c.network);
    // Ends the test here when the text does not parse, since the next line dereferences the
    // result.
    ASSERT_TRUE(network) << c.network;
    EXPECT_EQ(inNetwork(*network, c.address), c.in) << c.network << " " << c.address;
  }
}

TEST(IpNetworks, MalformedNetworks) {
  // Each text breaks one rule: an empty part, a prefix longer than the address (33 for IPv4, 129
  // for IPv6), a sign, trailing letters, padding zeros, three octets, a host name or a leading
  // blank.
  for (const char* text : {"", "/8", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/-1", "10.0.0.0/8x",
                           "::/129", "10.0.0/8", "host/8", "10.0.0.0/0008", " 10.0.0.0/8"}) {
    EXPECT_FALSE(parseIpNetwork(text)) << text;
  }
}

TEST(IpNetworks, Loopback) {
  for (const char* address : {"127.0.0.1", "127.9.8.7", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(inAnyNetwork(loopbackNetworks(), address)) << address;
  for (const char* address : {"128.0.0.1", "::2", "10.0.0.1"})
    EXPECT_FALSE(inAnyNetwork(loopbackNetworks(), address)) << address;
}

}  // namespace
}  // namespace qinghe::server
