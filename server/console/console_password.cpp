/*
 * Turns operator passwords into self-describing scrypt texts and checks passwords against them.
 * hashPassword writes the cost and salt beside the hash, so verifyPassword can repeat the same
 * computation later even if the default cost has changed. Both go through the local scrypt helper,
 * which bounds the cost before any work is done. oneTimePassword and passwordProblem stand apart:
 * one makes a password, the other judges one.
 */
#include "server/console/console_password.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "server/crypto/crypto.h"
#include "server/text/text_fold.h"

namespace qinghe::server {
namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Memory scrypt may take: twice what the default cost needs (128 * r * N bytes).
constexpr std::uint64_t kMaxMemory = 64ull * 1024 * 1024;

// Gives nullopt for a cost out of range or one OpenSSL refuses. The range check also keeps the
// shift and the casts below well defined. Memory is the tighter bound: log2N 15 with r 8 needs 128
// * 8 * 32768 bytes, 32 MiB, while log2N 16 with r 8 passes the range check but goes over
// kMaxMemory.
std::optional<std::string> scrypt(std::string_view password, std::string_view salt,
                                  const ScryptCost& cost) {
  if (cost.log2N < 1 || cost.log2N > 20 || cost.r < 1 || cost.r > 32 || cost.p < 1 || cost.p > 16)
    return std::nullopt;
  std::string out(kHashBytes, '\0');
  const int ok = EVP_PBE_scrypt(password.data(), password.size(),
                                reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                                std::uint64_t{1} << cost.log2N, static_cast<std::uint64_t>(cost.r),
                                static_cast<std::uint64_t>(cost.p), kMaxMemory,
                                reinterpret_cast<unsigned char*>(out.data()), out.size());
  if (ok != 1) return std::nullopt;
  return out;
}

// Keeps empty parts, so "a$$b" gives three and an empty text gives one. The parts are views into
// `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto next = text.find(at);
    parts.push_back(text.substr(0, next));
    if (next == std::string_view::npos) return parts;
    text.remove_prefix(next + 1);
  }
}

std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "15x", an empty text and an overflowing value are all
  // refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string hashPassword(std::string_view password, const ScryptCost& cost) {
  const std::string salt = randomBytes(kSaltBytes);
  const auto hash = scrypt(password, salt, cost);
  if (!hash) throw std::runtime_error("scrypt failed");
  return "scrypt$" + std::to_string(cost.log2N) + "$" + std::to_string(cost.r) + "$" +
         std::to_string(cost.p) + "$" + base64Encode(salt) + "$" + base64Encode(*hash);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  // The base64 alphabet has no "$", so a text from hashPassword splits into exactly six parts.
  const auto parts = split(stored, '$');
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  const auto log2N = number(parts[1]);
  const auto r = number(parts[2]);
  const auto p = number(parts[3]);
  const auto salt = base64Decode(parts[4]);
  const auto expected = base64Decode(parts[5]);
  // The hash length is checked here because scrypt always produces kHashBytes.
  if (!log2N || !r || !p || !salt || !expected || expected->size() != kHashBytes) return false;
  const auto hash = scrypt(password, *salt, ScryptCost{*log2N, *r, *p});
  return hash && constantTimeEqual(*hash, *expected);
}

std::string oneTimePassword() {
  // The 31 lower-case letters and digits without 0, 1, i, l and o.
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
  static_assert(sizeof kAlphabet - 1 == 31);
  std::string out;
  // 19 is 16 letters plus 3 hyphens. The outer loop draws 32 more bytes if too many of the last
  // ones were skipped.
  while (out.size() < 19) {
    for (unsigned char byte : randomBytes(32)) {
      // 31 * 8 is 248, so each letter comes from exactly 8 byte values; taking 248 to 255 as well
      // would favour the first 8 letters.
      if (byte >= 31 * 8) continue;  // keeps the letters equally likely
      // True at lengths 4, 9 and 14. At 19 the break below leaves first, so no hyphen ends the
      // text.
      if (out.size() % 5 == 4) out.push_back('-');
      out.push_back(kAlphabet[byte % 31]);
      if (out.size() == 19) break;
    }
  }
  return out;
}

std::string passwordProblem(std::string_view password) {
  if (!isValidUtf8(password)) return "密碼必須是有效的文字";
  if (password.size() > 256) return "密碼最多 256 個位元組";
  std::size_t characters = 0;
  // Steps by whole characters, which relies on the UTF-8 check above. Ten characters of three
  // bytes each pass, though nine of them, 27 bytes, do not.
  for (std::size_t at = 0; at < password.size(); at += decodeUtf8(password, at).size)
    ++characters;
  if (characters < 10) return "密碼至少要 10 個字元";
  return "";
}

}  // namespace qinghe::server
