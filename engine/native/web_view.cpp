/*
 * Shows a placeholder panel for a web page: a heading, the requested address and a button that
 * passes the address to the openUrl option. request() stores the address and calls layout(), which
 * shows the button only while there is an address. A tap on the button ends in openInBrowser().
 */
#include "engine/native/web_view.h"

#include <algorithm>

#include "engine/core/utf8.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/native/native_ui.h"

namespace engine {

namespace {

constexpr const char* kHeading = "網頁";
constexpr const char* kOpenLabel = "在瀏覽器中開啟";
constexpr Color kButtonColor = Color::hex(0x1E88E5);

}  // namespace

WebView::WebView(NativeUi& ui, const NativePlacement& place)
    : NativeObject(ui, Kind::WebView, place) {
  Group& v = view();
  face_ = v.add<Rect>(width(), height(), Color::hex(0xF5F5F5));
  face_->setAnchor(0, 0);
  face_->setStroke(Color::hex(0xE0E0E0), 1);
  // The page takes the touches that land on it, as a web view does.
  face_->setTouchListener([](TouchEvent&) { return true; });
  TextStyle hs;
  hs.size = 16;
  hs.color = Color::hex(0x616161);
  heading_ = v.add<Text>(kHeading, hs);
  TextStyle as;
  as.size = 12;
  as.color = Color::hex(0x424242);
  as.align = TextAlign::Center;
  address_ = v.add<Text>("", as);
  button_ = v.add<Rect>(150, 36, kButtonColor);
  button_->setCornerRadius(6);
  button_->setName("webViewOpen");
  button_->setTouchListener([this](TouchEvent& ev) {
    if (ev.phase == TouchPhase::Began) {
      // Capturing the touch lets the button see where it ends; sliding off before lifting opens
      // nothing.
      ev.focus->setFocus(ev.id, button_);
    } else if (ev.phase == TouchPhase::Ended) {
      ev.focus->releaseFocus(ev.id);
      if (button_->contentBounds().contains(ev.x, ev.y)) openInBrowser();
    }
    return true;
  });
  TextStyle bs;
  bs.size = 14;
  bs.color = Color{1, 1, 1, 1};
  buttonLabel_ = v.add<Text>(kOpenLabel, bs);
  layout();
}

WebView::~WebView() = default;

void WebView::request(std::string_view url) {
  url_ = utf8::sanitize(url);
  // Repeated addresses are recorded each time, while an empty one clears url_ but leaves the
  // record as it is.
  if (!url_.empty()) requests_.push_back(url_);
  layout();
}

bool WebView::openInBrowser() {
  const auto& open = ui().options().openUrl;
  if (url_.empty() || !open) return false;
  // Stays false unless the opener runs and returns true.
  bool opened = false;
  ui().deliver("web view open", Token{}, [&] { opened = open(url_); });
  return opened;
}

void WebView::layout() {
  if (removed()) return;
  const double w = width(), h = height();
  face_->setSize(w, h);
  address_->setWrapWidth(std::max(1.0, w - 40));
  address_->setText(url_);
  const bool hasUrl = !url_.empty();
  button_->setVisible(hasUrl);
  buttonLabel_->setVisible(hasUrl);
  // Heading, address and button stacked in the middle of the view.
  const double gap = 8;
  // Without an address only the heading counts. With heading 20, address 16 and button 36 the
  // total is 88, so in a view 200 high the stack starts at 56. Content taller than the view starts
  // at the top edge.
  const double total =
      heading_->height() + (hasUrl ? gap + address_->height() + gap + button_->height() : 0);
  double y = std::max(0.0, (h - total) / 2);
  heading_->setPosition(w / 2, y + heading_->height() / 2);
  y += heading_->height() + gap;
  address_->setPosition(w / 2, y + address_->height() / 2);
  y += address_->height() + gap;
  button_->setPosition(w / 2, y + button_->height() / 2);
  buttonLabel_->setPosition(w / 2, y + button_->height() / 2);
}

}  // namespace engine
