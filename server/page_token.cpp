/*
 * Turns a position in a list into a text token and back, with a MAC that makes a changed token
 * fail. encode signs a version byte plus a JSON object and base64-encodes them with the MAC at the
 * end; decode takes them apart and compares the MAC before it parses anything. A token that fails
 * a check gives nullopt. The content is signed, not encrypted, so whoever holds a token can read
 * it.
 */
#include "server/page_token.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "server/crypto.h"

namespace qinghe::server {
namespace {

constexpr std::size_t kMacLength = 16;
constexpr std::uint8_t kVersion = 1;

// The first 16 bytes of HMAC-SHA-256.
std::string macOf(const HmacSha256Key& key, std::string_view payload) {
  const auto mac = key.sign(payload);
  return std::string(reinterpret_cast<const char*>(mac.data()), kMacLength);
}

// A JSON whole number that fits T; nothing for a fraction, another type or one out of range.
template <class T>
std::optional<T> whole(const nlohmann::json& value) {
  // The parser keeps non-negative integers as unsigned, so 5 is handled here and -5 below. The
  // range check comes before the cast: for int, 2147483648 gives nullopt instead of wrapping.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(u);
  }
  if (!value.is_number_integer()) return std::nullopt;
  const auto i = value.get<std::int64_t>();
  if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return std::nullopt;
  return static_cast<T>(i);
}

}  // namespace

std::string PageTokenSigner::encode(const PageCursor& c) const {
  nlohmann::json j = {{"l", c.list}, {"f", c.filter}, {"s", c.sort},     {"a", c.lat},
                      {"o", c.lon},  {"c", c.score},  {"d", c.distance}, {"t", c.number},
                      {"n", c.name}, {"k", c.key}};
  std::string payload(1, static_cast<char>(kVersion));
  // With `replace`, invalid UTF-8 in a string becomes U+FFFD; the default handler would throw.
  payload += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Trailing spaces (ignored by the JSON reader) make the length 1 mod 3, so the text ends in "==".
  while ((payload.size() + kMacLength) % 3 != 1)
    payload.push_back(' ');
  // The MAC covers the padding too. A payload of 100 bytes gets two spaces, and 118 bytes encode
  // to 160 characters.
  return base64Encode(payload + macOf(mac_, payload));
}

std::optional<PageCursor> PageTokenSigner::decode(std::string_view token) const {
  auto raw = base64Decode(token);
  // The MAC, the version byte and at least one byte of JSON; this keeps the subtraction below from
  // wrapping.
  if (!raw || raw->size() < kMacLength + 2) return std::nullopt;
  std::string_view payload(raw->data(), raw->size() - kMacLength);
  std::string_view mac(raw->data() + payload.size(), kMacLength);
  if (!constantTimeEqual(mac, macOf(mac_, payload))) return std::nullopt;
  if (static_cast<std::uint8_t>(payload[0]) != kVersion) return std::nullopt;
  // Parsing reports failure by a discarded value, but at() and get() below still throw on a
  // missing key or a wrong type.
  auto j = nlohmann::json::parse(payload.substr(1), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  try {
    PageCursor c;
    c.list = j.at("l").get<std::string>();
    c.filter = j.at("f").get<std::string>();
    const auto sort = whole<int>(j.at("s"));
    const auto score = whole<std::int64_t>(j.at("c"));
    const auto distance = whole<std::int64_t>(j.at("d"));
    const auto number = whole<std::int64_t>(j.at("t"));
    if (!sort || !score || !distance || !number) return std::nullopt;
    c.sort = *sort;
    c.lat = j.at("a").get<double>();
    c.lon = j.at("o").get<double>();
    c.score = *score;
    c.distance = *distance;
    c.number = *number;
    c.name = j.at("n").get<std::string>();
    c.key = j.at("k").get<std::string>();
    return c;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string filterDigest(std::string_view text) {
  const auto d = sha256(text);
  return hexOf(std::string_view(reinterpret_cast<const char*>(d.data()), 8));
}

}  // namespace qinghe::server
