#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event_loop.h"
#include "engine/core/lifetime.h"
#include "engine/display/group.h"
#include "engine/display/image_source.h"
#include "engine/display/text_measurer.h"

namespace engine {

struct StageOptions {
  // Directory that app files such as "images/back.png" are relative to.
  std::string resourceRoot;
  double contentWidth = 320;
  double contentHeight = 480;
};

// One app's display: the tree, its layers and the dirty flag. Texts are measured and
// pictures loaded through the measurer and image source it is given, which outlive it.
// Passed around, never global; two stages can live side by side. Event thread only.
//
// The root holds three layers, drawn in order: scenes, overlays, and the native layer
// (text fields, alerts, web and map views) above everything.
class Stage {
 public:
  Stage(EventLoop& loop, StageOptions options, TextMeasurer& text, ImageSource& images);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  EventLoop& loop() const { return loop_; }
  Token token() const { return lifetime_.token(); }
  double contentWidth() const { return options_.contentWidth; }
  double contentHeight() const { return options_.contentHeight; }
  const std::string& resourceRoot() const { return options_.resourceRoot; }
  // The path of `file` under baseDir, or under the resource root when baseDir is empty.
  // Absolute files are kept as they are.
  std::string resolve(const std::string& file, const std::string& baseDir = {}) const;

  Group& root() { return *root_; }
  Group& sceneLayer() { return *sceneLayer_; }
  Group& overlayLayer() { return *overlayLayer_; }
  Group& nativeLayer() { return *nativeLayer_; }

  TextMeasurer& textMeasurer() const { return text_; }
  ImageSource& imageSource() const { return images_; }

  // Runs fn on each object that leaves the tree (and on each of its children), as it is
  // marked removed, while owner lives.
  void addRemovalListener(std::function<void(const DisplayObject&)> fn, Token owner);

  // Colour of the content area behind everything; unset, the renderer's own colour.
  std::optional<Color> background() const { return background_; }
  void setBackground(Color c) {
    if (background_ == c) return;
    background_ = c;
    markDirty();
  }

  // The picture changed since the last draw.
  bool dirty() const { return dirty_; }
  void markDirty() {
    dirty_ = true;
    ++dirtyMarks_;
  }
  void clearDirty() { dirty_ = false; }
  // How many times the picture has been marked changed since the stage was made; a screen
  // at rest adds none.
  std::uint64_t dirtyMarks() const { return dirtyMarks_; }
  // Whether obj is this stage's root.
  bool isRoot(const DisplayObject* obj) const { return obj == root_.get(); }

  // Objects hit at content point (x, y) that have touch listeners, topmost first; a group
  // with a listener follows the hit objects inside it.
  std::vector<DisplayObject*> hitCandidates(double x, double y);
  // The topmost object hit at (x, y), listener or not; null when none.
  DisplayObject* hitObject(double x, double y);

  // Destroys the objects removed since the last collection. Runs after every touch
  // dispatch and frame; safe to call at any point where no object method is running.
  void collect();

 private:
  friend class DisplayObject;
  void bury(std::unique_ptr<DisplayObject> obj);
  void removed(const DisplayObject& obj);

  struct RemovalListener {
    std::function<void(const DisplayObject&)> fn;
    Token owner;
  };

  EventLoop& loop_;
  StageOptions options_;
  Lifetime lifetime_;
  TextMeasurer& text_;
  ImageSource& images_;
  std::vector<RemovalListener> removalListeners_;
  bool dirty_ = true;
  std::uint64_t dirtyMarks_ = 0;
  std::optional<Color> background_;
  std::vector<std::unique_ptr<DisplayObject>> graveyard_;
  std::unique_ptr<Group> root_;
  Group* sceneLayer_ = nullptr;
  Group* overlayLayer_ = nullptr;
  Group* nativeLayer_ = nullptr;
};

}  // namespace engine
