#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/screen.h"

namespace qinghe::screens {

enum class PlaceholderKind { Screen, Overlay };

// A scene that is not built yet: it shows its name (and title) and nothing else. As a
// screen it enters the history when created, as every full screen does, and has a title
// bar; the six top-level screens get the side-menu button in it.
class PlaceholderScene final : public app::Screen {
 public:
  PlaceholderScene(app::App& app, PlaceholderKind kind, std::string title);
  void create(const engine::SceneParams& params) override;

 private:
  PlaceholderKind kind_;
  std::string title_;
};

struct PlaceholderEntry {
  std::string_view name;
  PlaceholderKind kind;
  // Shown under the name; may be empty.
  std::string_view title;
};

// The scenes that still stand in for their screens. A screen that is built drops its line
// here and registers its own factory in screens/screen_registry.cpp.
const std::vector<PlaceholderEntry>& placeholderScenes();

// Registers a placeholder for every entry of placeholderScenes().
void registerPlaceholders(app::App& app);

}  // namespace qinghe::screens
