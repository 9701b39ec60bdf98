/*
 * Stands in for scenes that have no screen of their own by drawing the scene's name in the middle
 * of the stage. placeholderScenes() holds the table and registerPlaceholders() turns each row into
 * a factory on the app; while the table is empty, the loop registers nothing.
 */
#include "screens/placeholder_scene.h"

#include <memory>
#include <utility>

#include "engine/display/group.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "screens/title_bar.h"

namespace qinghe::screens {

PlaceholderScene::PlaceholderScene(app::App& app, PlaceholderKind kind, std::string title)
    : Screen(app), kind_(kind), title_(std::move(title)) {}

void PlaceholderScene::create(const engine::SceneParams&) {
  if (kind_ == PlaceholderKind::Screen) addToBack();
  const double cx = stage().contentWidth() / 2;
  if (kind_ == PlaceholderKind::Screen) {
    // A name found in the menu list gets the menu button; any other gets no button at all, not
    // even a back button.
    const bool topLevel = myapp().menuList.positionOf(name()).has_value();
    buildTitleBar(app(), view(), title_, topLevel ? TitleButton::Menu : TitleButton::None);
  }
  engine::TextStyle style;
  style.size = 16;
  auto* label = view().add<engine::Text>(name(), style);
  label->setName("placeholderName");
  label->setPosition(cx, stage().contentHeight() / 2);
}

const std::vector<PlaceholderEntry>& placeholderScenes() {
  // Every scene of the app is built; a scene added later stands here, one row a line, as
  // {"name", PlaceholderKind::Screen, "title"}, until its screen is built.
  static const std::vector<PlaceholderEntry> entries = {};
  return entries;
}

void registerPlaceholders(app::App& app) {
  for (const PlaceholderEntry& entry : placeholderScenes()) {
    // The factory keeps its own std::string of the title and copies it into each scene, so it can
    // run more than once.
    app.registerScene(std::string(entry.name),
                      [kind = entry.kind, title = std::string(entry.title)](app::App& a) {
                        return std::make_unique<PlaceholderScene>(a, kind, title);
                      });
  }
}

}  // namespace qinghe::screens
