#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace engine {

// True for a name that stays inside its folder: not empty, no '/', no NUL, not "." or "..".
bool isPlainFileName(std::string_view name);

// A file being downloaded. Bytes go to a hidden, uniquely named file in the target folder;
// commit() renames it to its final name in one step, so readers see the whole file or none.
// A PartFile destroyed without a successful commit() removes what it wrote.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() { abandon(); }

  // Creates the hidden file. Returns false (with error() set) when that is impossible.
  bool open(const std::string& directory, const std::string& fileName);
  bool isOpen() const { return file_ != nullptr; }
  bool write(const char* data, std::size_t size);
  // Flushes, closes and renames to the final name. Returns false (and removes the hidden file)
  // when any step fails.
  bool commit();
  // Closes and removes the hidden file, if any.
  void abandon();

  const std::string& error() const { return error_; }
  const std::string& finalPath() const { return finalPath_; }

 private:
  std::FILE* file_ = nullptr;
  std::string partPath_;
  std::string finalPath_;
  std::string error_;
};

// Writes bytes to directory/fileName through a PartFile. Returns an error text, empty on success.
std::string writeFileWhole(const std::string& directory, const std::string& fileName,
                           std::string_view bytes);

}  // namespace engine
