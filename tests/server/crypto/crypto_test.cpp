/*
 * Checks the hashing, HMAC, comparison, Base64 and random helpers against published vectors and
 * edge cases, and the server secret against a real directory. The HMAC cases are shared: one test
 * runs them through the one-shot function, another through a prepared key and its copy. The
 * threaded test takes its expected values from the one-shot function, so it relies on the vector
 * tests for their correctness.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "server/crypto/crypto.h"
#include "server/crypto/server_secret.h"
#include "support/test_server.h"

namespace qinghe::server {
namespace {

std::string hex(const Sha256Digest& d) {
  return hexOf(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

// The last message is 56 bytes long. With the padding byte and the 8-byte length it comes to 65,
// one more than a 64-byte block, so the padding has to run into a second block.
TEST(Crypto, Sha256KnownVectors) {
  struct Case {
    std::string data;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(sha256(c.data)), c.digest) << c.data;
}

struct HmacCase {
  const char* name;
  std::string key;
  std::string message;
  const char* mac;
};

// RFC 4231's test cases (5, the truncated one, left out) and the empty key and message.
std::vector<HmacCase> rfc4231Cases() {
  // SHA-256 works on 64-byte blocks, so HMAC first hashes a key of 131 bytes down to 32.
  const std::string longKey(131, '\xaa');
  return {
      {"1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4",
       "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16"
       "\x17\x18\x19",
       std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"6", longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", longKey,
       "This is a test using a larger than block-size key and a larger than block-size data. The "
       "key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"empty key and message", "", "",
       "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
}

TEST(Crypto, HmacSha256Rfc4231Vectors) {
  for (const auto& c : rfc4231Cases())
    EXPECT_EQ(hex(hmacSha256(c.key, c.message)), c.mac) << "test case " << c.name;
}

// A prepared key starts each message from the keyed state: no message leaves anything behind.
TEST(Crypto, APreparedHmacKeyAndItsCopiesSignEachMessageAlone) {
  const auto cases = rfc4231Cases();
  for (const auto& c : cases) {
    const HmacSha256Key key(c.key);
    EXPECT_EQ(hex(key.sign(c.message)), c.mac) << "test case " << c.name;
    EXPECT_EQ(hex(key.sign(c.message)), c.mac) << "test case " << c.name << ", again";
    // The result is dropped on purpose: this message of several blocks is there to disturb the
    // key's state, if signing could, before the copy is taken and the key is used again.
    key.sign(std::string(300, 'x'));
    const HmacSha256Key copy = key;
    EXPECT_EQ(hex(copy.sign(c.message)), c.mac) << "test case " << c.name << ", a copy";
    EXPECT_EQ(hex(key.sign(c.message)), c.mac) << "test case " << c.name << ", after another";
  }
}

TEST(Crypto, OnePreparedHmacKeySignsOnSeveralThreadsAtOnce) {
  const std::string secret(64, 's');
  std::vector<std::string> messages;
  std::vector<std::string> expected;
  for (std::size_t n = 0; n < 200; ++n) {
    // Lengths run from 0 to 199 bytes, so the messages fall on both sides of the block boundaries
    // at 64, 128 and 192.
    messages.push_back(std::string(n, static_cast<char>('a' + n % 26)));
    expected.push_back(hex(hmacSha256(secret, messages.back())));
  }
  const HmacSha256Key key(secret);
  // Each thread counts its mismatches in its own element, so the counters need no lock. They are
  // read after join(). GoogleTest checks stay out of the threads.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The rest
    // is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < messages.size(); ++i)
          wrong[t] += hex(key.sign(messages[i])) != expected[i];
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

TEST(Crypto, ConstantTimeEqualComparesBytesAndLengths) {
  using namespace std::string_literals;
  // std::string members keep the bytes after an embedded NUL, so "a\0b" and "a\0c" differ in their
  // third byte here.
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"token", "token", true},
      {"a\0b"s, "a\0b"s, true},
      {"token", "tokem", false},
      {"a\0b"s, "a\0c"s, false},
      {"token", "token!", false},
      {"", "x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // The swapped call catches a comparison that looks no further than the length of its first
    // argument, as with "token" and "token!".
    EXPECT_EQ(constantTimeEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(Base64, EncodesRfc4648VectorsAndRoundTrips) {
  using namespace std::string_literals;
  // The bytes fb ff split into the six-bit values 62, 63 and 60, so "+/8=" covers both
  // non-alphanumeric characters of the alphabet.
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
      {"\xff\xfe\x00\x01"s, "//4AAQ=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.bytes), c.text);
    EXPECT_EQ(base64Decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, RejectsTextThatIsNotStrictPaddedBase64) {
  // These cover missing or misplaced padding, data after padding, white space, and the "-" and "_"
  // of the URL-safe alphabet.
  for (const char* bad : {"abc", "ab=c", "a===", "ab!d", "=abc", "Zg==Zg==", " Zg==", "Zg==\n",
                          "Zm9v\nYg==", "Zm-_", "Zg"}) {
    EXPECT_FALSE(base64Decode(bad)) << bad;
  }
}

TEST(Crypto, RandomBytesAndHex) {
  EXPECT_EQ(randomBytes(0), "");
  const std::string a = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, randomBytes(32));
  // The explicit length is needed because the first byte is NUL.
  EXPECT_EQ(hexOf(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(ServerSecret, IsMadeOnceAsHexReadableOnlyByTheOwner) {
  test::TempDir dir;
  const std::string secret = loadOrCreateSecret(dir.path());
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "secret").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(loadOrCreateSecret(dir.path()), secret);
  // A secret already on disk is kept as it is.
  test::TempDir other;
  const std::string stored(40, 'k');
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // loaded. The newline is not part of the secret that comes back, and 40 letters "k" show that a
  // stored secret need not be 64 hex digits.
  std::ofstream(other.path() / "secret") << stored << "\n";
  EXPECT_EQ(loadOrCreateSecret(other.path()), stored);
}

}  // namespace
}  // namespace qinghe::server
