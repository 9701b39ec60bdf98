/*
 * Registers a builder for each of two scenes with the host's scene manager and moves between them
 * through one history list. The constructor adds the builders and the back key handler, then posts
 * the opening of the first scene to the loop. From there the buttons, the back image and the key
 * end in open() or goBack(), which change history_ before they ask for a scene, so its last entry
 * names the scene last asked for. Callbacks not tied to a scene carry the token of lifetime_,
 * which the destructor resets first.
 */
#include "tests/cmd/support/demo_app.h"

#include <functional>
#include <utility>

#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/host/host.h"
#include "engine/native/native_ui.h"
#include "engine/scene/scene_manager.h"

namespace qinghe::cmd {

namespace {

using engine::Color;

constexpr Color kGreen = Color::hex(0x6CA019);
constexpr Color kGrey = Color::hex(0xEEEEEE);

// A scene whose create() is a function.
class BuiltScene final : public engine::Scene {
 public:
  explicit BuiltScene(std::function<void(engine::Scene&)> build) : build_(std::move(build)) {}
  void create(const engine::SceneParams&) override { build_(*this); }

 private:
  std::function<void(engine::Scene&)> build_;
};

engine::Text* label(engine::Group& g, const std::string& text, double size, Color color, double x,
                    double y) {
  engine::TextStyle style;
  style.size = size;
  style.color = color;
  auto* t = g.add<engine::Text>(text, style);
  t->setPosition(x, y);
  return t;
}

// A green button that runs fn when a touch ends on it.
void button(engine::Group& g, const std::string& text, double y, std::function<void()> fn) {
  auto* r = g.add<engine::Rect>(200, 44, kGreen);
  r->setPosition(160, y);
  r->setCornerRadius(6);
  label(g, text, 16, Color{1, 1, 1, 1}, 160, y);
  r->setTouchListener([r, fn = std::move(fn)](engine::TouchEvent& ev) {
    // The end of the touch must lie inside the rectangle, so a finger that slides off before
    // lifting runs nothing.
    if (ev.phase == engine::TouchPhase::Ended && r->contentBounds().contains(ev.x, ev.y)) fn();
    return true;
  });
}

void titleBar(engine::Group& g, const std::string& title) {
  auto* bar = g.add<engine::Rect>(320, 50, kGreen);
  // Anchored at its top left, the bar spans the width from its own position; the title is placed
  // at half its size, 160 of 320 and 25 of 50.
  bar->setAnchor(0, 0);
  label(g, title, 18, Color{1, 1, 1, 1}, 160, 25);
}

engine::GotoOptions fade() {
  engine::GotoOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 200;
  return o;
}

// Passes the scene's visibility on to the native controls of its view: Shown gives true and the
// other states false. Destroyed is left out, so the view is not handed over at that point. The
// listener holds s by reference and is registered under the scene's own token.
void followVisibility(engine::Scene& s, engine::NativeUi& ui) {
  s.addVisibilityListener(
      [&s, &ui](engine::SceneVisibility v) {
        if (v != engine::SceneVisibility::Destroyed)
          ui.setScreenShown(&s.view(), v == engine::SceneVisibility::Shown);
      },
      s.token());
}

}  // namespace

DemoApp::DemoApp(engine::Host& host, const AppSettings& settings)
    : host_(host), settings_(settings), ui_(&host.native()), scenes_(&host.scenes()) {
  host_.multiTouch().enable();
  scenes_->add("index", [this] {
    return std::make_unique<BuiltScene>([this](engine::Scene& s) {
      engine::Group& v = s.view();
      auto* bg = v.add<engine::Rect>(320, 480, kGrey);
      bg->setAnchor(0, 0);
      titleBar(v, "青禾坊");
      label(v, "示範畫面", 20, Color{0, 0, 0, 1}, 160, 110);
      auto* echo = label(v, "尚未輸入", 14, Color{0.3, 0.3, 0.3, 1}, 160, 230);
      engine::TextInputOptions field;
      field.place = engine::NativePlacement{160, 180, 240, 34, s.token(), &s.view()};
      field.placeholder = "輸入店名";
      auto* input = ui_->addTextField(field);
      // echo is held as a plain pointer, so the label must live as long as the field; both are
      // made for the same scene. Phases other than Submitted leave the label as it is.
      input->setListener([echo](const engine::TextInputEvent& ev) {
        if (ev.phase == engine::EditPhase::Submitted) echo->setText("你輸入了:" + ev.text);
      });
      followVisibility(s, *ui_);
      button(v, "下一頁", 300, [this] { open("detail"); });
      auto* icon = v.add<engine::Image>("Icon-xxxhdpi.png", 60, 60);
      icon->setPosition(160, 400);
    });
  });
  scenes_->add("detail", [this] {
    return std::make_unique<BuiltScene>([this](engine::Scene& s) {
      engine::Group& v = s.view();
      auto* bg = v.add<engine::Rect>(320, 480, Color{1, 1, 1, 1});
      bg->setAnchor(0, 0);
      titleBar(v, "第二頁");
      auto* back = v.add<engine::Image>("images/back.png", 30, 30);
      back->setPosition(25, 25);
      back->setTouchListener([this](engine::TouchEvent& ev) {
        if (ev.phase == engine::TouchPhase::Ended) goBack();
        return true;
      });
      label(v, "後端:" + settings_.backend.value_or("(建置設定)"), 12, Color{0, 0, 0, 1}, 160, 120);
      button(v, "顯示訊息", 240, [this] {
        // The alert is given the app's token, not the scene's.
        ui_->showAlert(
            "訊息", "網路異常,請稍候再次嘗試", {"是"}, [](const engine::AlertResult&) {},
            lifetime_.token());
      });
    });
  });
  host_.keys().addHandler(
      [this](const engine::KeyEvent& ev) {
        if (ev.keyName != "back") return false;
        // The key is claimed in its other phases as well, but only its release goes back, so one
        // press is one step however long it is held.
        if (ev.phase == engine::KeyPhase::Up) goBack();
        return true;
      },
      lifetime_.token(), "demo back key");
  // Queued rather than called, so the first scene opens when the loop runs and not inside the
  // constructor.
  host_.loop().post([this] { open("index"); }, lifetime_.token(), "demo start");
}

DemoApp::~DemoApp() {
  // The token goes first, before the scenes are removed, so work registered under it is already
  // without an owner by then.
  lifetime_.reset();
  for (const std::string& name : history_)
    scenes_->removeScene(name);
}

engine::NativeUi* DemoApp::nativeUi() const {
  return ui_;
}

std::string DemoApp::sceneName() const {
  return scenes_->currentSceneName();
}
std::string DemoApp::overlayName() const {
  return scenes_->overlayName();
}

void DemoApp::open(const std::string& name) {
  // A name is in the history at most once: with index, detail in it, opening index gives detail,
  // index, and going back then leads to detail.
  std::erase(history_, name);
  history_.push_back(name);
  scenes_->gotoScene(name, fade());
}

void DemoApp::goBack() {
  if (history_.size() <= 1) {
    host_.lifecycle().requestExit();
    return;
  }
  // A copy, because pop_back() destroys the string that back() refers to. At least two entries
  // exist here, so back() is still valid after the pop.
  const std::string leaving = history_.back();
  history_.pop_back();
  scenes_->removeScene(leaving);
  scenes_->gotoScene(history_.back(), fade());
}

}  // namespace qinghe::cmd
