/*
 * Keeps one scroll view for a list, replaceable by an empty one, and at most one request for its
 * records. send() stores the id of the running request and shows the loading sign; answered()
 * clears both. A running_ of 0 means that nothing is under way.
 */
#include "screens/paged_list.h"

namespace qinghe::screens {

engine::ScrollViewOptions listViewOptions(double top, double width, double height) {
  engine::ScrollViewOptions options;
  options.left = 0;
  options.top = top;
  options.width = width;
  options.height = height;
  options.bounce = engine::Bounce::On;
  options.scrollBar = engine::ScrollBar::Hidden;
  return options;
}

engine::Text* showNoData(engine::ScrollView& scroll) {
  auto* text = scroll.content().add<engine::Text>(
      "查無資料", engine::TextStyle{.size = 24, .color = engine::Color{0, 0, 0, 1}});
  text->setName("listNoData");
  text->setPosition(scroll.width() / 2, scroll.height() / 2);
  return text;
}

PagedListCore::PagedListCore(app::AppScene& owner, engine::Group& parent,
                             engine::ScrollViewOptions view, std::string name)
    : owner_(owner), parent_(parent), view_(std::move(view)), name_(std::move(name)) {
  // Stored in view_ before renew() runs, so that the first scroll view and each later one are
  // built with it. The token check drops events that arrive after this object is gone.
  view_.listener = [this, self = life_.token()](const engine::ScrollEvent& e) {
    if (!self.alive()) return;
    if (e.limitReached && e.direction == engine::ScrollDirection::Up) reachedEnd();
  };
  renew();
  // The request under way goes with the screen.
  owner_.addVisibilityListener(
      [this](engine::SceneVisibility v) {
        if (v == engine::SceneVisibility::Destroyed) cancel();
      },
      life_.token());
}

// The app may have gone by now (scenes outlive it at shut-down), so nothing is cancelled
// here; answers are dropped by the tokens.
PagedListCore::~PagedListCore() = default;

void PagedListCore::cancel() {
  if (running_ == 0) return;
  owner_.api().cancel(running_);
  running_ = 0;
}

void PagedListCore::send(const std::function<engine::RequestId(engine::Token owner)>& start) {
  // running_ holds a single id; overwriting it first would leave the earlier request impossible to
  // cancel.
  cancel();
  owner_.app().showLoading();
  running_ = start(owner_.token());
}

void PagedListCore::answered() {
  running_ = 0;
  owner_.app().hideLoading();
}

void PagedListCore::renew() {
  // The old view goes with its rows, so pointers to it or its tiles must not be kept across this
  // call.
  if (scroll_ != nullptr) scroll_->removeSelf();
  scroll_ = parent_.add<engine::ScrollView>(owner_.tweens(), view_);
  scroll_->setName(name_);
}

}  // namespace qinghe::screens
