#include "engine/display/stage.h"

#include <filesystem>

namespace engine {

Stage::Stage(EventLoop& loop, StageOptions options, TextMeasurer& text, ImageSource& images)
    : loop_(loop),
      options_(std::move(options)),
      text_(text),
      images_(images),
      root_(std::make_unique<Group>(*this)) {
  root_->setName("root");
  sceneLayer_ = root_->add<Group>();
  sceneLayer_->setName("sceneLayer");
  overlayLayer_ = root_->add<Group>();
  overlayLayer_->setName("overlayLayer");
  nativeLayer_ = root_->add<Group>();
  nativeLayer_->setName("nativeLayer");
  // Tweens made before the stage step first on each frame; removed objects go after.
  loop_.addFrameListener([this](TimeMs) { collect(); }, lifetime_.token(), "stage collect",
                         [this] { return !graveyard_.empty(); });
}

Stage::~Stage() {
  lifetime_.reset();
  root_.reset();
  graveyard_.clear();
}

std::string Stage::resolve(const std::string& file, const std::string& baseDir) const {
  const std::filesystem::path f(file);
  if (f.is_absolute()) return file;
  const std::string& base = baseDir.empty() ? options_.resourceRoot : baseDir;
  if (base.empty()) return file;
  return (std::filesystem::path(base) / f).string();
}

void Stage::addRemovalListener(std::function<void(const DisplayObject&)> fn, Token owner) {
  std::erase_if(removalListeners_, [](const RemovalListener& l) { return !l.owner.alive(); });
  removalListeners_.push_back(RemovalListener{std::move(fn), std::move(owner)});
}

void Stage::removed(const DisplayObject& obj) {
  // Listeners added by a listener hear from the next removal on.
  const std::size_t count = removalListeners_.size();
  for (std::size_t i = 0; i < count && i < removalListeners_.size(); ++i) {
    if (!removalListeners_[i].owner.alive()) continue;
    auto fn = removalListeners_[i].fn;
    fn(obj);
  }
}

void Stage::bury(std::unique_ptr<DisplayObject> obj) {
  // Taking it out of its group marked the stage dirty if that changed the picture.
  if (obj) graveyard_.push_back(std::move(obj));
}

void Stage::collect() {
  // Destructors may remove more objects; keep going until none are left.
  while (!graveyard_.empty()) {
    std::vector<std::unique_ptr<DisplayObject>> batch;
    batch.swap(graveyard_);
    batch.clear();
  }
}

namespace {

bool isGroup(const DisplayObject& o) {
  return o.kind() == DisplayObject::Kind::Group || o.kind() == DisplayObject::Kind::Container;
}

// Appends hit objects with listeners, topmost first, and notes the topmost hit object.
// `chainShown` is false under an invisible or transparent ancestor. Returns whether
// anything in the subtree was hit.
bool collectHits(DisplayObject& obj, double x, double y, bool chainShown,
                 std::vector<DisplayObject*>* out, DisplayObject** topmost) {
  const bool shown = chainShown && obj.shown();
  const bool hittable = shown || obj.hitTest() == HitTest::Always;
  if (isGroup(obj)) {
    auto& g = static_cast<Group&>(obj);
    if (obj.kind() == DisplayObject::Kind::Container) {
      const Point p = obj.contentToLocal(x, y);
      if (!static_cast<Container&>(obj).clipBox().contains(p.x, p.y)) return false;
    }
    // Under an Always group its children count as shown; otherwise the chain carries on.
    const bool childChain = shown || obj.hitTest() == HitTest::Always;
    bool any = false;
    for (std::size_t i = g.numChildren(); i-- > 0;) {
      if (collectHits(*g.child(i), x, y, childChain, out, topmost)) any = true;
      if (any && !out) return true;
    }
    if (any && hittable && out && obj.hasTouchListener()) out->push_back(&obj);
    return any;
  }
  if (!hittable || !obj.hitsShape(x, y)) return false;
  if (topmost && !*topmost) *topmost = &obj;
  if (out && obj.hasTouchListener()) out->push_back(&obj);
  return true;
}

}  // namespace

std::vector<DisplayObject*> Stage::hitCandidates(double x, double y) {
  std::vector<DisplayObject*> out;
  DisplayObject* top = nullptr;
  collectHits(*root_, x, y, true, &out, &top);
  return out;
}

DisplayObject* Stage::hitObject(double x, double y) {
  DisplayObject* top = nullptr;
  collectHits(*root_, x, y, true, nullptr, &top);
  return top;
}

}  // namespace engine
