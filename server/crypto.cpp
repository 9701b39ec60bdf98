/*
 * Wraps libcrypto's one-shot calls for hashing, HMAC, base64 and random bytes behind string views
 * and standard types. Failures inside OpenSSL become exceptions, while malformed base64 from a
 * caller is an ordinary nullopt. No state is kept between calls.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace qinghe::server {
namespace {

// OpenSSL takes no null pointer for an empty buffer.
const unsigned char* bytesOf(std::string_view s) {
  // Only the address matters: the length passed along is 0, so the byte is not part of the data.
  static const unsigned char kNothing = 0;
  return s.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(s.data());
}

bool isBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

Sha256Digest sha256(std::string_view data) {
  Sha256Digest out{};
  unsigned int length = 0;
  if (EVP_Digest(bytesOf(data), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != out.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
  // HMAC takes the key length as an int, so a longer key would be cut by the cast below.
  if (key.size() > INT_MAX) throw std::invalid_argument("HMAC key too long");
  Sha256Digest out{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), bytesOf(key), static_cast<int>(key.size()), bytesOf(message),
            message.size(), out.data(), &length) ||
      length != out.size()) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return out;
}

// Different lengths return at once, so the length is not hidden; equal lengths are compared to the
// last byte whatever differs.
bool constantTimeEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(bytesOf(a), bytesOf(b), a.size()) == 0;
}

std::string base64Encode(std::string_view bytes) {
  // Keeps the encoded length, four characters for every three bytes, within the int that
  // EVP_EncodeBlock returns.
  if (bytes.size() > INT_MAX / 4 * 3) throw std::invalid_argument("base64 input too long");
  // EVP_EncodeBlock writes a terminating NUL after the 4 * ceil(n / 3) characters.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes),
                                     static_cast<int>(bytes.size()));
  // Cuts off the NUL: one input byte needs a buffer of 5 and leaves 4 characters.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // EVP_DecodeBlock skips surrounding white space and reads "=" anywhere as zero bits, so the
  // letters and the padding are checked here first.
  if (text.size() % 4 != 0 || text.size() > INT_MAX) return std::nullopt;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "=" may stand only in the last two places, and nothing but "=" may follow it, so "QQ=="
    // passes while "Q=Q=" and "QQ=Q" do not.
    if (text[i] == '=' && i + 2 >= text.size()) {
      ++pad;
    } else if (pad > 0 || !isBase64Letter(text[i])) {
      return std::nullopt;
    }
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(text),
                                     static_cast<int>(text.size()));
  if (length < 0 || static_cast<std::size_t>(length) != out.size()) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QQ==" decodes to 3 bytes, and dropping 2 leaves
  // the single "A".
  out.resize(out.size() - pad);
  return out;
}

std::string randomBytes(std::size_t count) {
  if (count > INT_MAX) throw std::invalid_argument("too many random bytes asked for");
  std::string out(count, '\0');
  // A count of 0 gives an empty string without asking the generator.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  return out;
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // char may be signed, and a negative value would give a negative index after the shift.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace qinghe::server
