/*
 * Keeps a request body in a nameless temporary file and offers it as a read-only memory view. The
 * order is create, append as data arrives, seal, then text. The descriptor keeps the unlinked file
 * alive.
 */
#include "server/http/body_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qinghe::server {

std::shared_ptr<BodyFile> BodyFile::create(const std::filesystem::path& dir) {
  std::string name = (dir / "qinghe-body-XXXXXX").string();
  // mkstemp replaces the six X in place, so the name must be a writable string.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file in " + dir.string());
  ::unlink(name.c_str());
  return std::shared_ptr<BodyFile>(new BodyFile(fd));
}

BodyFile::~BodyFile() {
  if (map_) ::munmap(map_, size_);
  if (fd_ >= 0) ::close(fd_);
}

bool BodyFile::append(const char* data, std::size_t size) {
  if (map_) return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    // Counted per write, so after a failure size_ still matches the bytes in the file.
    size_ += static_cast<std::size_t>(n);
  }
  return true;
}

bool BodyFile::seal() {
  // mmap refuses a length of zero, so an empty body stays unmapped and text() gives an empty view.
  if (map_ || size_ == 0) return true;
  void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
  if (map == MAP_FAILED) return false;
  map_ = map;
  return true;
}

// The view points into the mapping and must not outlive this object; before sealing it is empty.
std::string_view BodyFile::text() const {
  if (!map_) return {};
  return {static_cast<const char*>(map_), size_};
}

}  // namespace qinghe::server
