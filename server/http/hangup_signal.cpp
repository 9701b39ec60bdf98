/*
 * Waits for SIGHUP on a private event loop and thread, where the callback also runs. Each handled
 * signal arms the next wait.
 */
#include "server/http/hangup_signal.h"

#include <utility>

#include <boost/asio.hpp>

#include <csignal>
#include <thread>

namespace qinghe::server {

struct HangupSignal::Impl {
  explicit Impl(std::function<void()> f) : onHangup(std::move(f)), signals(ioc, SIGHUP) {}

  void wait() {
    signals.async_wait([this](const boost::system::error_code& ec, int) {
      // A cancelled wait arrives with an error and is not renewed, which leaves the loop without
      // work.
      if (ec) return;
      onHangup();
      wait();
    });
  }

  std::function<void()> onHangup;
  // Declared before signals, which is built on it and must be destroyed first.
  boost::asio::io_context ioc{1};
  boost::asio::signal_set signals;
  std::thread thread;
};

HangupSignal::HangupSignal(std::function<void()> onHangup)
    : impl_(std::make_unique<Impl>(std::move(onHangup))) {
  // The wait must be armed before the thread starts, as run() returns at once when there is
  // nothing to do.
  impl_->wait();
  impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

HangupSignal::~HangupSignal() {
  // Posted so that signals is used on the loop's thread only, not alongside a handler.
  boost::asio::post(impl_->ioc, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->signals.cancel(ignored);
  });
  impl_->thread.join();
}

}  // namespace qinghe::server
