#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/app.h"
#include "app/shell/openers.h"
#include "engine/display/group.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "services/envelopes.h"
#include "services/result.h"

namespace qinghe::screens {

// How often kind (1 to 3) has been reported, from a store's `closed` list: the `number` of
// the last entry whose `types` reads as that number (numbers and numeric texts both
// count). Nothing without such an entry, or when its `number` is no whole number.
std::optional<std::int64_t> reportCountOf(const nlohmann::json& reportData, int kind);

// What the reply to a report shows, for the report choices and the correction form alike.
struct ReportAnswer {
  enum class Outcome {
    // The transfer failed: nothing is shown.
    Nothing,
    // "回報成功".
    Sent,
    // The server refused: its `msg`.
    Refused,
    // The server's answer was unusable (an HTTP error, a body that is not JSON): the
    // network-failure text, since the report may not have been taken.
    Failed,
  };
  Outcome outcome = Outcome::Nothing;
  std::string tip;
};
ReportAnswer reportAnswer(const services::Result<services::WriteReply>& reply);

// `report_pop`: the report choices, a modal panel that slides up over the store page with
// the kinds of `report` (rows 1 to 3, each with "被回報次數 x " and its count from
// `reportData` when it has one) and "取消" (row 4), for the store `key`. A tap on the
// backdrop, row 4 or the back key closes it. Rows 1 and 3 open the correction form
// `report_input` of their kind; row 2 asks "確定回報？" and on "確定" sends a closure report
// (kind 2, remark "") and closes. The reply shows its tip for 3000 ms and answers
// reportComplete; that request belongs to the opener, so the reply still reaches it once
// the panel has gone. reportComplete is also answered as the panel starts to close and
// when it is destroyed. Sets `showOverlay` while it exists;
// closed by the back key, it leaves clearing the flag to the key.
class ReportPopScene final : public app::AppScene {
 public:
  static constexpr int kRows = 4;
  static constexpr double kRowHeight = 40;
  // Between the panel's bottom and the screen's.
  static constexpr double kBottomGap = 45;
  static constexpr engine::TimeMs kBackdropInMs = 150;
  static constexpr engine::TimeMs kSlideMs = 300;
  static constexpr engine::TimeMs kBackdropOutMs = 300;
  static constexpr engine::TimeMs kCloseFadeMs = 200;
  static constexpr engine::TimeMs kTipMs = 3000;

  using AppScene::AppScene;
  void create(const engine::SceneParams& params) override;
  void show(engine::Phase phase, const engine::SceneParams& params) override;
  void hide(engine::Phase phase) override;
  void destroy() override;

  // For tests: the store's key, the backdrop, the sliding panel, row k (from 1), the count text of
  // rows 1 to 3, and whether the panel is closing.
  const std::string& storeKey() const { return key_; }
  engine::Rect* backdrop() const { return backdrop_; }
  engine::Group* panel() const { return panel_; }
  engine::Button* row(int k) const;
  engine::Text* countText(int kind) const;
  bool closing() const { return closing_; }

 private:
  void buildPanel(const nlohmann::json& reportData);
  void tapRow(int k);
  void askClosure();
  void sendClosure();
  void close();

  std::string key_;
  app::ReportComplete reportComplete_;
  engine::Token owner_;
  bool closing_ = false;
  bool leaving_ = false;
  bool closedByBackKey_ = false;
  double restY_ = 0;

  engine::Rect* backdrop_ = nullptr;
  engine::Group* panel_ = nullptr;
  std::array<engine::Button*, kRows> rows_{};
  std::array<engine::Text*, kRows - 1> counts_{};
};

}  // namespace qinghe::screens
