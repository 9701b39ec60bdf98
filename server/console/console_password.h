#pragma once

#include <string>
#include <string_view>

namespace qinghe::server {

// The work factors of scrypt: N = 2^log2N, block size r, parallelism p. The default takes about
// 32 MiB and a tenth of a second per hash.
struct ScryptCost {
  int log2N = 15;
  int r = 8;
  int p = 1;
};

// "scrypt$LOG2N$R$P$SALT$HASH" with a fresh 16-byte salt and a 32-byte hash, both base64: the
// slow hash of `password` as operator accounts keep it (OpenSSL's EVP_PBE_scrypt).
std::string hashPassword(std::string_view password, const ScryptCost& cost = {});

// True when `password` hashes to `stored` under the cost and salt `stored` names; false for a
// stored text that is not a hash of hashPassword, or names a cost beyond the default's memory.
bool verifyPassword(std::string_view password, std::string_view stored);

// A fresh one-time password: four groups of four letters and digits, none of them easily
// mistaken for another ("k7qm-3xfp-..."), about 79 bits from the secure generator.
std::string oneTimePassword();

// Why `password` cannot be an operator's password ("" when it can): at least 10 characters, at
// most 256 bytes, valid UTF-8.
std::string passwordProblem(std::string_view password);

}  // namespace qinghe::server
