/*
 * Assembles an app's services from the given parts and wires them together. The constructor takes
 * ownership of the parts, builds the members in the order the class declares them, then runs the
 * factories, which need the loop or log to exist already. A missing required part ends
 * construction with an exception.
 */
#include "engine/host/host.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

namespace {
// Passes the pointer through, or throws invalid_argument if it is null, before anything can
// dereference it.
template <typename Part>
std::unique_ptr<Part> required(std::unique_ptr<Part> part, const char* what) {
  if (!part) throw std::invalid_argument(std::string("Host needs ") + what);
  return part;
}
}  // namespace

Host::Host(HostParts parts)
    : clock_(required(std::move(parts.clock), "a clock")),
      loop_(*clock_),
      device_(std::move(parts.device)),
      temp_(parts.temp ? std::move(parts.temp)
                       : std::make_unique<TempDirectory>(TempDirectory::forRun("qinghe"))),
      text_(required(std::move(parts.text), "a text engine")),
      images_(required(std::move(parts.images), "an image source")),
      tweens_(loop_),
      stage_(std::make_unique<Stage>(loop_, StageOptions{std::move(parts.resourceRoot)}, *text_,
                                     *images_)),
      touch_(*stage_),
      scenes_(std::make_unique<SceneManager>(*stage_, tweens_, touch_)),
      keys_(loop_),
      lifecycle_(loop_, log_),
      ads_(loop_, log_),
      analytics_(log_) {
  // An unset factory and one that returns null both end in the check below.
  http_ = parts.makeHttp ? parts.makeHttp(loop_) : nullptr;
  location_ = parts.makeLocation ? parts.makeLocation(loop_) : nullptr;
  urls_ = parts.makeUrlOpener ? parts.makeUrlOpener(log_) : nullptr;
  if (!http_ || !location_ || !urls_)
    throw std::invalid_argument("Host needs an HTTP client, a location source and a URL opener");
  // Built after the check, since its URL callback dereferences urls_.
  native_ = std::make_unique<NativeUi>(
      *stage_, log_,
      NativeUiOptions{[this](const std::string& url) { return urls_->openURL(url); },
                      std::move(parts.share)});
  multiTouch_.setListener([this](TouchDelivery d) {
    touch_.setMultiTouch(d == TouchDelivery::MultiTouch ? MultiTouch::On : MultiTouch::Off);
  });
}

// Members that hold callbacks into the stage go first.
Host::~Host() {
  // The remaining members then go in reverse order of declaration, so the stage is destroyed
  // before the text engine, image source and loop it refers to.
  scenes_.reset();
  native_.reset();
  http_.reset();
  location_.reset();
}

}  // namespace engine
