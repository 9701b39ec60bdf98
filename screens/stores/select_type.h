#pragma once

#include <cstddef>
#include <functional>
#include <variant>
#include <vector>

#include "app/shell/app.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/widgets/scroll_view.h"
#include "engine/widgets/switch.h"

namespace qinghe::screens {

// `selectType`: the type filter, a modal bottom sheet with one tick box per `typeList`
// row ("所有分類" first). Boxes start ticked for the names in `selectType`. "確定" rewrites
// `selectType` with the ticked names in list order, starts the close and answers
// `selectLevel`; "取消" only closes. Either way the sheet slides down and the overlay
// hides, itself only: an overlay that has taken its place meanwhile stays up. Tells the
// screen beneath (OverlayWatch) PanelMoment::Began as it starts to show and Ended as it
// starts to hide (any way of closing). Sets `showOverlay` while it exists; closed by the
// back key, it leaves clearing the flag to the key.
// The answer of the type filter to the screen that opened it.
struct SelectTypeAnswers {
  // "確定", once `selectType` has been rewritten and the sheet has started to close.
  std::function<void()> selectLevel;
};

using SelectTypeOpening = app::OverlayOpening<std::monostate, SelectTypeAnswers>;

class SelectTypeScene final : public app::AppScene {
 public:
  static constexpr double kSheetHeight = 300;
  static constexpr double kRowHeight = 35;
  static constexpr engine::TimeMs kSlideMs = 150;
  static constexpr engine::TimeMs kFlashMs = 50;

  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // How a parent shows it: modal, a 200 ms fade.
  static engine::OverlayOptions overlayOptions();

  // For tests: the sheet, the list, row k's box and tap area (k from 1), the buttons.
  engine::Group* sheet() const { return sheet_; }
  engine::ScrollView* list() const { return list_; }
  std::size_t rowCount() const { return rows_.size(); }
  engine::Switch* box(std::size_t row) const;
  engine::Rect* rowTapArea(std::size_t row) const;
  engine::Rect* confirmButton() const { return confirm_; }
  engine::Rect* cancelButton() const { return cancel_; }
  bool closing() const { return closing_; }

 private:
  struct Row {
    engine::Rect* tap = nullptr;
    engine::Rect* flash = nullptr;
    engine::Switch* box = nullptr;
  };

  void buildSheet();
  void buildList(double left, double width, double height);
  // Applies the tick rules after row k (from 1) has changed to its new state.
  void settleTicks(std::size_t row);
  void confirm();
  void close();

  engine::Group* sheet_ = nullptr;
  engine::ScrollView* list_ = nullptr;
  engine::Rect* confirm_ = nullptr;
  engine::Rect* cancel_ = nullptr;
  std::vector<Row> rows_;
  SelectTypeAnswers answers_;
  bool closing_ = false;
  bool closedByBackKey_ = false;
};

// Shows the type filter over the current screen; its answers run while owner lives. False
// when it is not registered.
bool showSelectType(app::App& app, engine::Token owner, SelectTypeAnswers answers);

}  // namespace qinghe::screens
