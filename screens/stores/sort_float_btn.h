#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "app/shell/app.h"
#include "engine/anim/tween.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"

namespace qinghe::screens {

// `sortFloatBtn`: the floating sort button at the bottom right of a store list, shown as a
// non-modal overlay so the screen keeps working around it. A tap opens a column of three
// chips ("依距離", "依評分", "依地區"); the chip of the sort order in force is dimmed and
// inert. Answers (SortButtonAnswers) `floatBtnCreate(true)` at every tap on the button,
// `floatBtnCreate(false)` when a tap on the backdrop closes the chips, `selectSort(1 or 2)`
// after a chip has closed the chips; "依地區" goes to `location` with a 200 ms fade.
struct SortButtonParams {
  // The sort order in force: 1 distance, 2 rating; anything else dims no chip.
  int sortIndex = 1;
};

// The answers of the sort button to the screen that opened it.
struct SortButtonAnswers {
  // True at every tap on the button, false when a tap on the backdrop closes the chips.
  std::function<void(bool)> floatBtnCreate;
  // Choice 1 (distance) or 2 (rating), once the chips have closed.
  std::function<void(int)> selectSort;
};

using SortButtonOpening = app::OverlayOpening<SortButtonParams, SortButtonAnswers>;

class SortFloatBtnScene final : public app::AppScene {
 public:
  static constexpr std::size_t kChoices = 3;
  static constexpr double kButtonSize = 50;
  static constexpr double kChipHeight = 30;
  static constexpr double kChipSpacing = 50;
  static constexpr engine::TimeMs kPressedMs = 150;
  static constexpr engine::TimeMs kBackdropFadeMs = 150;
  static constexpr engine::TimeMs kChipRiseMs = 50;

  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // How a screen shows it: not modal, a 200 ms fade.
  static engine::OverlayOptions overlayOptions();

  int sortIndex() const { return index_; }
  bool menuOpen() const { return menuOpen_; }
  // Set when the chips open, clear once a close has finished.
  bool hold() const { return hold_; }
  // For tests: the button's tap target, the backdrop, and chip i (1 to 3; null while the
  // chips are closed) with its label and icon.
  engine::Group* button() const { return button_; }
  engine::Rect* backdrop() const { return backdrop_; }
  engine::Rect* chip(std::size_t choice) const;
  engine::Text* chipLabel(std::size_t choice) const;
  engine::Image* chipIcon(std::size_t choice) const;
  bool pressedImageShown() const;

 private:
  struct Chip {
    engine::Group* group = nullptr;
    engine::Rect* box = nullptr;
    engine::Text* label = nullptr;
    engine::Image* icon = nullptr;
  };

  void tapButton();
  void openMenu();
  void closeMenu();
  void addChip(std::size_t choice);
  void choose(std::size_t choice);

  int index_ = 1;
  SortButtonAnswers answers_;
  bool menuOpen_ = false;
  bool closedByBackKey_ = false;
  bool hold_ = false;
  engine::Rect* backdrop_ = nullptr;
  engine::Group* button_ = nullptr;
  engine::Image* normal_ = nullptr;
  engine::Image* pressed_ = nullptr;
  engine::TimerId pressedTimer_ = 0;
  engine::TweenId backdropTween_ = 0;
  std::array<Chip, kChoices> chips_{};
};

// Shows the sort button over the current screen; its answers run while owner lives. False
// when it is not registered.
bool showSortFloatBtn(app::App& app, SortButtonParams params, engine::Token owner,
                      SortButtonAnswers answers);

}  // namespace qinghe::screens
