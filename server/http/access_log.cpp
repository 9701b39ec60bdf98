/*
 * Queues log lines in memory and writes them in batches from one background thread, and formats
 * the lines themselves. write(), reopen() and flush() only touch the queue, flags and counters
 * under the mutex; the file is written and swapped by the thread, outside the lock, so callers do
 * not wait for the disk. handedOver_ and done_ count lines on both sides, which is how flush()
 * knows when to return. accessLogTime and accessLogLine are independent of the class and build the
 * text a caller can hand to write().
 */
#include "server/http/access_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "server/http/problem_log.h"

namespace qinghe::server {

AccessLog::AccessLog(std::string path) : path_(std::move(path)) {
  fd_ = open();
  if (fd_ < 0)
    throw std::runtime_error("cannot open the access log " + path_ + ": " + std::strerror(errno));
  // Started last, when the descriptor is open and the members run() uses are ready. If opening
  // throws, there is no thread to join.
  thread_ = std::thread([this] { run(); });
}

AccessLog::~AccessLog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // run() returns only once the queue is empty, so the join also waits for the last lines. The
  // descriptor may be closed only after that.
  thread_.join();
  if (fd_ != STDERR_FILENO) ::close(fd_);
}

int AccessLog::open() const {
  if (path_ == "-") return STDERR_FILENO;
  // O_APPEND puts each write at the file's current end, even after another process has written to
  // it or cut it. O_CREAT makes a new file when the old one was moved away.
  return ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

void AccessLog::write(std::string line) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    ++handedOver_;
    // With 4194200 bytes waiting, a line of 200 would make 4194400, above the limit of 4194304,
    // and is dropped. It still counts as done, or flush() would wait for a line that never reaches
    // the thread.
    if (queuedBytes_ + line.size() > kQueueBytes) {
      ++done_;
      ++failures_;
      return;
    }
    queuedBytes_ += line.size();
    wasEmpty = queue_.empty();
    queue_.push_back(std::move(line));
  }
  // The thread takes every line waiting each time it wakes: only a first line must wake it.
  if (wasEmpty) wake_.notify_one();
}

void AccessLog::reopen() {
  {
    std::lock_guard lock(mutex_);
    // Only a flag, so several calls before the thread wakes lead to a single reopening.
    reopen_ = true;
  }
  wake_.notify_one();
}

void AccessLog::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = handedOver_;
  written_.wait(lock, [&] { return done_ >= target; });
}

bool AccessLog::writeAll(int fd, const std::string& line) {
  // write() may take only part of the data, so the loop goes on from where it stopped. A signal
  // that interrupts it is no failure.
  std::size_t at = 0;
  while (at < line.size()) {
    const ssize_t n = ::write(fd, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

void AccessLog::run() {
  // A log on a pipe or socket whose reader has gone fails its writes instead of ending the
  // process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || reopen_ || !queue_.empty(); });
    // Handled before the queue is taken, so lines still waiting go to the new file.
    if (reopen_) {
      reopen_ = false;
      lock.unlock();
      const int fd = open();
      if (fd < 0) {
        ++failures_;
        logProblem(Severity::Warning, "cannot reopen the access log " + path_ + ": " +
                                          std::strerror(errno) + "; writing on to the old file");
      } else if (fd != fd_) {
        if (fd_ != STDERR_FILENO) ::close(fd_);
        fd_ = fd;
      }
      lock.lock();
    }
    // Stopping is looked at only with an empty queue; otherwise the waiting lines are written
    // first and the loop comes back here.
    if (queue_.empty()) {
      if (stop_) return;
      continue;
    }
    std::deque<std::string> lines;
    // Taking the whole queue at once keeps the lock short. The batch no longer counts towards
    // kQueueBytes, so while it is being written as much again can gather.
    lines.swap(queue_);
    queuedBytes_ = 0;
    lock.unlock();
    std::string batch;
    for (const auto& line : lines)
      batch += line;
    // A failed write counts every line it held; the first of a run of them is told on stderr.
    if (writeAll(fd_, batch)) {
      failing_ = false;
    } else {
      if (!failing_ && fd_ != STDERR_FILENO) {
        logProblem(Severity::Warning, "cannot write the access log " + path_ + ": " +
                                          std::strerror(errno) +
                                          "; the lines lost are counted in /metrics");
      }
      failing_ = true;
      failures_ += lines.size();
    }
    lock.lock();
    // Failed lines are done as well, so a broken disk cannot leave flush() waiting.
    done_ += lines.size();
    written_.notify_all();
  }
}

std::string accessLogTime(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return out;
}

namespace {

// Appends "name":"value" with the value escaped as JSON (bytes that are not UTF-8 kept: the
// values are addresses, methods and routes).
void addText(std::string& out, const char* name, std::string_view value) {
  out += '"';
  out += name;
  out += "\":\"";
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string accessLogLine(std::string_view time, std::string_view method, std::string_view route,
                          int status, double ms, std::size_t bytes, std::string_view client,
                          std::string_view device) {
  std::string out;
  out.reserve(192);
  out += '{';
  addText(out, "time", time);
  out += ',';
  addText(out, "method", method);
  out += ',';
  addText(out, "route", route);
  char numbers[96];
  // JSON has no NaN or infinity, so such a duration is written as 0.000.
  std::snprintf(numbers, sizeof numbers, ",\"status\":%d,\"ms\":%.3f,\"bytes\":%zu,", status,
                std::isfinite(ms) ? ms : 0.0, bytes);
  out += numbers;
  addText(out, "client", client);
  if (!device.empty()) {
    out += ',';
    addText(out, "device", device);
  }
  out += "}\n";
  return out;
}

}  // namespace qinghe::server
