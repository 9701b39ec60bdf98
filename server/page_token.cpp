#include "server/page_token.h"

#include <nlohmann/json.hpp>

#include "server/base64.h"
#include "server/hmac_sha256.h"

namespace qinghe::server {
namespace {

constexpr std::size_t kMinMac = 16;
constexpr std::uint8_t kVersion = 1;

std::string macOf(const std::string& secret, std::string_view payload, std::size_t length) {
  auto mac = hmacSha256(secret, payload);
  return std::string(reinterpret_cast<const char*>(mac.data()), length);
}

}  // namespace

std::string PageTokenSigner::encode(const PageCursor& c) const {
  nlohmann::json j = {{"l", c.list}, {"f", c.filter}, {"s", c.sort},     {"a", c.lat},
                      {"o", c.lon},  {"c", c.score},  {"d", c.distance}, {"t", c.number},
                      {"n", c.name}, {"k", c.key}};
  std::string payload(1, static_cast<char>(kVersion));
  payload += j.dump();
  // Pick 16..18 MAC bytes so that the total length is 1 mod 3: the base64 text then ends in "==".
  std::size_t macLength = kMinMac;
  while ((payload.size() + macLength) % 3 != 1)
    ++macLength;
  return base64Encode(payload + macOf(secret_, payload, macLength));
}

std::optional<PageCursor> PageTokenSigner::decode(std::string_view token) const {
  auto raw = base64Decode(token);
  if (!raw || raw->size() < kMinMac + 2) return std::nullopt;
  // The MAC length follows from the total length, as in encode.
  std::optional<PageCursor> result;
  for (std::size_t macLength = kMinMac; macLength <= kMinMac + 2; ++macLength) {
    if (raw->size() <= macLength) break;
    const std::size_t payloadSize = raw->size() - macLength;
    if ((payloadSize + macLength) % 3 != 1) continue;
    std::string_view payload(raw->data(), payloadSize);
    std::string_view mac(raw->data() + payloadSize, macLength);
    std::size_t expected = kMinMac;
    while ((payloadSize + expected) % 3 != 1)
      ++expected;
    if (expected != macLength) continue;
    if (!constantTimeEqual(mac, macOf(secret_, payload, macLength))) return std::nullopt;
    if (payload.empty() || static_cast<std::uint8_t>(payload[0]) != kVersion) return std::nullopt;
    auto j = nlohmann::json::parse(payload.substr(1), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    try {
      PageCursor c;
      c.list = j.at("l").get<std::string>();
      c.filter = j.at("f").get<std::string>();
      c.sort = j.at("s").get<int>();
      c.lat = j.at("a").get<double>();
      c.lon = j.at("o").get<double>();
      c.score = j.at("c").get<std::int64_t>();
      c.distance = j.at("d").get<std::int64_t>();
      c.number = j.at("t").get<std::int64_t>();
      c.name = j.at("n").get<std::string>();
      c.key = j.at("k").get<std::string>();
      result = std::move(c);
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
    break;
  }
  return result;
}

std::string filterDigest(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto d = sha256(text);
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out.push_back(kHex[d[i] >> 4]);
    out.push_back(kHex[d[i] & 15]);
  }
  return out;
}

}  // namespace qinghe::server
