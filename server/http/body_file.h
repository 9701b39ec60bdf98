#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace qinghe::server {

// A request body kept in a temporary file instead of memory. The file is unlinked as soon as it
// is made, so nothing is left behind even when the process is killed; it ends with the last
// reference. Written by the server while the body arrives, then sealed and only read.
class BodyFile {
 public:
  // A new empty file in `dir`; throws std::runtime_error when it cannot be made.
  static std::shared_ptr<BodyFile> create(const std::filesystem::path& dir);
  ~BodyFile();
  BodyFile(const BodyFile&) = delete;
  BodyFile& operator=(const BodyFile&) = delete;

  // Appends bytes before the file is sealed; false when the disk refuses them.
  bool append(const char* data, std::size_t size);
  // Ends the writing and maps the file for text(); false when it cannot be mapped.
  bool seal();
  std::size_t size() const { return size_; }
  // The whole body once sealed; its pages come from the file, not from the heap.
  std::string_view text() const;

 private:
  explicit BodyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::size_t size_ = 0;
  void* map_ = nullptr;
};

}  // namespace qinghe::server
