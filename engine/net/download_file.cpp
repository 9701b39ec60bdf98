/*
 * Writes a file so that its final name appears only once the content is complete. open() checks
 * the name and creates a hidden temporary file next to the target, write() appends to it, and
 * commit() closes it and renames it to the final path. A non-empty partPath_ means a hidden file
 * still has to be renamed or removed; abandon(), which the destructor also runs, clears up what is
 * left. writeFileWhole() goes through that sequence once for bytes already in memory.
 */
#include "engine/net/download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

bool isPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool PartFile::open(const std::string& directory, const std::string& fileName) {
  abandon();
  error_.clear();
  if (!isPlainFileName(fileName)) {
    error_ = "invalid file name: " + fileName;
    return false;
  }
  const std::string folder = directory.empty() ? "." : directory;
  finalPath_ = folder + "/" + fileName;
  // Same folder as the target, since rename() cannot cross file systems. Folder "saves" and name
  // "a.bin" give "saves/.a.bin.part-XXXXXX", whose X's mkostemp() replaces in place.
  std::string pattern = folder + "/." + fileName + ".part-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error_ = "cannot create file in " + folder + ": " + std::strerror(errno);
    return false;
  }
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error_ = std::string("cannot open file: ") + std::strerror(errno);
    ::close(fd);
    ::unlink(pattern.c_str());
    return false;
  }
  partPath_ = std::move(pattern);
  return true;
}

bool PartFile::write(const char* data, std::size_t size) {
  if (file_ == nullptr) return false;
  if (size == 0) return true;
  if (std::fwrite(data, 1, size, file_) != size) {
    error_ = std::string("write failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool PartFile::commit() {
  if (file_ == nullptr) {
    if (error_.empty()) error_ = "no file open";
    return false;
  }
  // fclose() ends the stream even when it fails, so file_ is cleared first and abandon() cannot
  // close it twice.
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!flushed || !closed) {
    error_ = std::string("write failed: ") + std::strerror(errno);
    ::unlink(partPath_.c_str());
    partPath_.clear();
    return false;
  }
  if (std::rename(partPath_.c_str(), finalPath_.c_str()) != 0) {
    error_ = std::string("cannot rename to ") + finalPath_ + ": " + std::strerror(errno);
    ::unlink(partPath_.c_str());
    partPath_.clear();
    return false;
  }
  partPath_.clear();
  return true;
}

void PartFile::abandon() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!partPath_.empty()) {
    ::unlink(partPath_.c_str());
    partPath_.clear();
  }
}

std::string writeFileWhole(const std::string& directory, const std::string& fileName,
                           std::string_view bytes) {
  PartFile part;
  if (!part.open(directory, fileName)) return part.error();
  if (!part.write(bytes.data(), bytes.size())) return part.error();
  if (!part.commit()) return part.error();
  return {};
}

}  // namespace engine
