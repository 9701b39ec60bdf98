#include "screens/paged_list.h"

#include "app/state/texts.h"
#include "engine/display/rect.h"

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

namespace {

constexpr double kFailedSize = 16;
constexpr double kFailedStripHeight = 36;
const engine::Color kStripColour{1, 1, 1, 0.95};
const engine::Color kStripLine{0, 0, 0, 0.1};

// The network text of myapp as a link, in the middle of scroll's content (Failed::List) or in
// a strip of parent over the foot of scroll (Failed::Page). A tap runs onTap once the touch
// has been handled, while token lives.
engine::Button* showFailed(app::AppScene& owner, engine::Group& parent, engine::ScrollView& scroll,
                           Failed where, std::function<void()> onTap, engine::Token token) {
  const engine::Color link = owner.myapp().mainColor1;
  engine::EventLoop& loop = owner.loop();
  // The tap may renew the scroll view that holds the button: it acts once the touch is over.
  auto retry = [&loop, onTap = std::move(onTap), token] { loop.post(onTap, token, "list retry"); };
  engine::Group& holder = where == Failed::List ? scroll.content() : parent;
  auto* button = holder.add<engine::Button>(engine::ButtonOptions{
      .scrollView = where == Failed::List ? &scroll : nullptr, .onPress = std::move(retry)});
  button->setName("listFailed");
  const std::string text = app::texts::networkError();
  const double width = scroll.width();
  if (where == Failed::Page) {
    // The strip takes the touches on it, so they neither scroll nor open a card beneath.
    auto* strip = button->add<engine::Rect>(width, kFailedStripHeight, kStripColour);
    strip->setAnchor(0, 0);
    auto* line = button->add<engine::Rect>(width, 1, kStripLine);
    line->setAnchor(0, 0);
  }
  auto* label =
      button->add<engine::Text>(text, engine::TextStyle{.size = kFailedSize, .color = link});
  label->setAnchor(0, 0);
  const double w = label->textWidth();
  const double h = label->height();
  auto* underline = button->add<engine::Rect>(w, 1, link);
  underline->setAnchor(0, 0);
  if (where == Failed::List) {
    label->setPosition(0, 0);
    underline->setPosition(0, h + 1);
    button->area().setSize(w, h + 4);
    button->setPosition((width - w) / 2, (scroll.height() - h) / 2);
  } else {
    const double top = (kFailedStripHeight - h - 2) / 2;
    label->setPosition((width - w) / 2, top);
    underline->setPosition((width - w) / 2, top + h + 1);
    button->area().setSize(width, kFailedStripHeight);
    button->setPosition(scroll.x(), scroll.y() + scroll.height() - kFailedStripHeight);
  }
  return button;
}

}  // namespace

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
  stopDeadline();
  if (running_ == 0) return;
  owner_.api().cancel(running_);
  running_ = 0;
}

void PagedListCore::send(const std::function<engine::RequestId(engine::Token owner)>& start) {
  cancel();
  dropFailure();
  owner_.app().showLoading();
  running_ = start(owner_.token());
  deadline_ = owner_.loop().after(
      kAnswerDeadlineMs,
      [this] {
        deadline_ = 0;
        cancel();
        owner_.app().hideLoading();
        noAnswer();
      },
      life_.token(), "list answer deadline");
}

void PagedListCore::answered() {
  stopDeadline();
  running_ = 0;
  owner_.app().hideLoading();
}

void PagedListCore::stopDeadline() {
  if (deadline_ == 0) return;
  owner_.loop().cancel(deadline_);
  deadline_ = 0;
}

void PagedListCore::showFailure(Failed where, std::function<void()> retry) {
  dropFailure();
  failed_ = showFailed(owner_, parent_, *scroll_, where, std::move(retry), life_.token());
}

void PagedListCore::dropFailure() {
  if (failed_ == nullptr) return;
  failed_->removeSelf();
  failed_ = nullptr;
}

void PagedListCore::renew() {
  dropFailure();
  if (scroll_ != nullptr) scroll_->removeSelf();
  scroll_ = parent_.add<engine::ScrollView>(owner_.tweens(), view_);
  scroll_->setName(name_);
}

}  // namespace qinghe::screens
