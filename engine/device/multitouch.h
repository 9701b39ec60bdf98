#pragma once

#include <functional>

namespace engine {

enum class TouchDelivery { SingleTouch, MultiTouch };

// Whether the display layer delivers every finger or only the first. Event thread only.
class MultiTouchSwitch {
 public:
  void set(TouchDelivery delivery) {
    if (delivery == delivery_) return;
    delivery_ = delivery;
    if (listener_) listener_(delivery_);
  }
  void enable() { set(TouchDelivery::MultiTouch); }
  TouchDelivery delivery() const { return delivery_; }
  bool enabled() const { return delivery_ == TouchDelivery::MultiTouch; }
  // Told of every change (the display layer).
  void setListener(std::function<void(TouchDelivery)> listener) { listener_ = std::move(listener); }

 private:
  TouchDelivery delivery_ = TouchDelivery::SingleTouch;
  std::function<void(TouchDelivery)> listener_;
};

}  // namespace engine
