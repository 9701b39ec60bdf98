/*
 * Provides the hashing, HMAC, base64, hex and random functions on top of libcrypto, arranged so
 * that repeated digests avoid setup work. The SHA-256 method is fetched once per process, and each
 * thread reuses one scratch context for its digests. HmacSha256Key prepares two digest states from
 * the key, and sign copies them into the scratch context instead of changing them. OpenSSL
 * failures are thrown, while malformed base64 gives nullopt.
 */
#include "server/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>

namespace qinghe::server {
namespace {

// OpenSSL takes no null pointer for an empty buffer.
const unsigned char* bytesOf(std::string_view s) {
  // Stands in for the data of an empty view; with a length of 0 it is not hashed or encoded.
  static const unsigned char kNothing = 0;
  return s.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(s.data());
}

bool isBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// A digest context that frees itself.
class DigestContext {
 public:
  DigestContext() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::runtime_error("out of memory for a digest context");
  }
  ~DigestContext() { EVP_MD_CTX_free(ctx_); }
  // A copy would free the same context twice.
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  EVP_MD_CTX* get() const { return ctx_; }

 private:
  EVP_MD_CTX* ctx_;
};

// SHA-256 fetched once: EVP_sha256() would look the method up again on every use.
const EVP_MD* sha256Method() {
  // A function-local static is initialised once even when threads race, and a throw leaves it
  // unset so the next call tries again. The method is kept for the life of the process.
  static EVP_MD* const method = [] {
    EVP_MD* m = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!m) throw std::runtime_error("SHA-256 is not available");
    return m;
  }();
  return method;
}

// The calling thread's context for one digest at a time.
EVP_MD_CTX* scratchContext() {
  // One per thread, so no lock is needed. A user must finish its digest before calling anything
  // else that uses this context, such as sha256.
  thread_local DigestContext context;
  return context.get();
}

}  // namespace

Sha256Digest sha256(std::string_view data) {
  EVP_MD_CTX* ctx = scratchContext();
  Sha256Digest out{};
  unsigned int length = 0;
  // Initialising also discards whatever an earlier digest, even a failed one, left in the shared
  // context.
  if (EVP_DigestInit_ex(ctx, sha256Method(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx, bytesOf(data), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx, out.data(), &length) != 1 || length != out.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  return out;
}

struct HmacSha256Key::State {
  DigestContext inner;  // after the key XOR ipad block
  DigestContext outer;  // after the key XOR opad block
};

// Brings the key to exactly one 64-byte SHA-256 block: a longer key is replaced by its 32-byte
// digest, and a shorter one is filled up with zeros. A key of exactly 64 bytes is used as it is.
HmacSha256Key::HmacSha256Key(std::string_view key) {
  constexpr std::size_t kBlock = 64;
  std::array<unsigned char, kBlock> block{};
  if (key.size() > kBlock) {
    const auto digest = sha256(key);
    std::copy(digest.begin(), digest.end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  auto state = std::make_shared<State>();
  const auto start = [&block](EVP_MD_CTX* ctx, unsigned char pad) {
    std::array<unsigned char, kBlock> padded{};
    for (std::size_t i = 0; i < kBlock; ++i)
      padded[i] = static_cast<unsigned char>(block[i] ^ pad);
    // Absorbs one full block and stops before the final step, so the context can be copied and
    // continued with a message.
    if (EVP_DigestInit_ex(ctx, sha256Method(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx, padded.data(), padded.size()) != 1) {
      throw std::runtime_error("HMAC-SHA-256 failed");
    }
    // OPENSSL_cleanse is used because a plain memset of a buffer about to go out of scope may be
    // optimised away.
    OPENSSL_cleanse(padded.data(), padded.size());
  };
  start(state->inner.get(), 0x36);
  start(state->outer.get(), 0x5c);
  OPENSSL_cleanse(block.data(), block.size());
  // Stored as a pointer to const once both states are ready; nothing changes them from here on,
  // which lets copies and threads share them.
  state_ = std::move(state);
}

// Computes H(outer block, H(inner block, message)). Finalising would spend a state, so each is
// copied into this thread's scratch context first. The inner digest must be written to its own
// array before the second copy overwrites that context.
Sha256Digest HmacSha256Key::sign(std::string_view message) const {
  EVP_MD_CTX* ctx = scratchContext();
  Sha256Digest inner{};
  Sha256Digest out{};
  unsigned int length = 0;
  if (EVP_MD_CTX_copy_ex(ctx, state_->inner.get()) != 1 ||
      EVP_DigestUpdate(ctx, bytesOf(message), message.size()) != 1 ||
      EVP_DigestFinal_ex(ctx, inner.data(), &length) != 1 || length != inner.size() ||
      EVP_MD_CTX_copy_ex(ctx, state_->outer.get()) != 1 ||
      EVP_DigestUpdate(ctx, inner.data(), inner.size()) != 1 ||
      EVP_DigestFinal_ex(ctx, out.data(), &length) != 1 || length != out.size()) {
    throw std::runtime_error("HMAC-SHA-256 failed");
  }
  return out;
}

// Prepares the key anew on each call; for many messages under one key, a kept HmacSha256Key saves
// that work.
Sha256Digest hmacSha256(std::string_view key, std::string_view message) {
  return HmacSha256Key(key).sign(message);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  // The size test comes first because CRYPTO_memcmp reads a.size() bytes from both sides.
  return a.size() == b.size() && CRYPTO_memcmp(bytesOf(a), bytesOf(b), a.size()) == 0;
}

std::string base64Encode(std::string_view bytes) {
  // The bound keeps the encoded length within int, which is what EVP_EncodeBlock takes and
  // returns.
  if (bytes.size() > INT_MAX / 4 * 3) throw std::invalid_argument("base64 input too long");
  // EVP_EncodeBlock writes a terminating NUL after the 4 * ceil(n / 3) characters.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // EVP_DecodeBlock skips surrounding white space and reads "=" anywhere as zero bits, so the
  // letters and the padding are checked here first.
  if (text.size() % 4 != 0 || text.size() > INT_MAX) return std::nullopt;
  std::size_t pad = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Accepts "=" only as one of the last two characters; the pad > 0 test below then refuses a
    // letter after it, as in "QQ=Q".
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
  // Padding was decoded as zero bytes. "QUI=" fills 3 bytes and has a pad of 1, which leaves the 2
  // bytes "AB".
  out.resize(out.size() - pad);
  return out;
}

std::string randomBytes(std::size_t count) {
  if (count > INT_MAX) throw std::invalid_argument("too many random bytes asked for");
  std::string out(count, '\0');
  // Anything but 1 from RAND_bytes is a failure, and throwing keeps the zero-filled buffer from
  // being used as random data.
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
    // Made unsigned first so that a byte such as 0xAF indexes 10 and then 15, giving "af".
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace qinghe::server
