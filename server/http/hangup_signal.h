#pragma once

#include <functional>
#include <memory>

namespace qinghe::server {

// Calls `onHangup` on a thread of its own each time the process gets SIGHUP, until destroyed.
// While it lives SIGHUP no longer ends the process.
class HangupSignal {
 public:
  explicit HangupSignal(std::function<void()> onHangup);
  ~HangupSignal();
  HangupSignal(const HangupSignal&) = delete;
  HangupSignal& operator=(const HangupSignal&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qinghe::server
