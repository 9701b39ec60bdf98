/*
 * Loads the server secret or creates it on first start. A new secret is written in full to a
 * temporary file and then hard-linked to its final name, because link fails rather than replace a
 * secret that already exists.
 */
#include "server/crypto/server_secret.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "server/crypto/crypto.h"

namespace qinghe::server {

std::string loadOrCreateSecret(const std::filesystem::path& dataDir) {
  const auto path = dataDir / "secret";
  {
    std::ifstream in(path);
    std::string text;
    // A first line under 32 characters does not count as a secret. It is not overwritten either:
    // the link below fails and the function throws.
    if (in && std::getline(in, text) && text.size() >= 32) return text;
  }
  const std::string secret = hexOf(randomBytes(32));
  const auto temp = dataDir / "secret.tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  const std::string line = secret + "\n";
  // The bytes are synced before the final name exists, so that name does not appear ahead of its
  // content.
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                  ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + temp.string());
  // A concurrent first start may have won the race; keep whichever secret is on disk.
  if (::link(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    std::ifstream in(path);
    std::string text;
    if (in && std::getline(in, text) && text.size() >= 32) return text;
    throw std::runtime_error("cannot create " + path.string());
  }
  ::unlink(temp.c_str());
  return secret;
}

}  // namespace qinghe::server
