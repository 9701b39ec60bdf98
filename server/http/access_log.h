#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace qinghe::server {

// Writes lines to a file, or standard error, on a thread of its own, so that a slow or failing
// disk never holds up serving: a line that would pass kQueueBytes waiting is dropped, and
// dropped lines and failed writes are counted, never thrown. Thread-safe.
class AccessLog {
 public:
  static constexpr std::size_t kQueueBytes = 4 * 1024 * 1024;

  // `path` "-" is standard error. Throws std::runtime_error when the file cannot be opened.
  explicit AccessLog(std::string path);
  // Writes what waits, then ends the thread.
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // Hands over one line, with its line feed.
  void write(std::string line);
  // Opens the file again by its name before the next write (after logrotate moved it); on
  // failure the old file is kept and the failure counted.
  void reopen();
  // Blocks until every line handed over so far has been written or has failed.
  void flush();
  // Lines dropped or not written, and failed reopens.
  std::uint64_t failures() const { return failures_; }

 private:
  void run();
  int open() const;  // -1 on failure
  bool writeAll(int fd, const std::string& line);

  const std::string path_;
  int fd_ = -1;           // on the writing thread after the constructor
  bool failing_ = false;  // on the writing thread: the last write failed
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  std::uint64_t handedOver_ = 0;  // lines taken by write(), dropped ones included
  std::uint64_t done_ = 0;        // of those, lines the thread is done with
  bool reopen_ = false;
  bool stop_ = false;
  std::atomic<std::uint64_t> failures_{0};
  std::thread thread_;
};

// "2027-01-02T03:04:05.678Z".
std::string accessLogTime(std::chrono::system_clock::time_point time);

// The line of one request: {"time", "method", "route", "status", "ms", "bytes", "client",
// "device"}, "device" left out when empty.
std::string accessLogLine(std::string_view time, std::string_view method, std::string_view route,
                          int status, double ms, std::size_t bytes, std::string_view client,
                          std::string_view device);

}  // namespace qinghe::server
